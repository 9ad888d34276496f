/*
 * Runs the command-line tools for a test as child processes and hands back their exit code and
 * text. The calls go through one private runner, which points each child at this bench's own unit
 * directory and library path. The helpers above it build arguments, filter the listing or fetch
 * bytes through files in the bench's temporary directory, so state passes between calls on disk.
 */
#include "vunit_bench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// A variable that is set but empty counts as unset and yields the fallback.
QString environment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

VunitBench::VunitBench() = default;

QString VunitBench::tools_dir() {
    return environment("VELANTO_VUNIT_TOOLS", QString());
}

VunitBench::Run VunitBench::run(const QString& program, const QStringList& arguments,
                                bool merged) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELANTO_VUNIT_DIR", unit_dir());
    env.insert("LD_LIBRARY_PATH", tools_dir());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(merged ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start(program, arguments);
    Run result;
    // This also returns false when the program cannot be started; the exit code then stays -1, as
    // it does after a crash.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Reaps the killed child before the QProcess is destroyed.
        process.waitForFinished();
        result.output = "did not finish: " + program;
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    return result;
}

VunitBench::Run VunitBench::vunit(const QStringList& arguments) const {
    return run(tools_dir() + "/velanto-vunit", arguments);
}

VunitBench::Run VunitBench::dfu_util(const QStringList& arguments) const {
    return run(environment("VELANTO_DFU_UTIL", "/usr/bin/dfu-util"), arguments);
}

VunitBench::Run VunitBench::dfu_util_apart(const QStringList& arguments) const {
    return run(environment("VELANTO_DFU_UTIL", "/usr/bin/dfu-util"), arguments, false);
}

QStringList VunitBench::listing() const {
    QStringList found;
    for (const QString& line : dfu_util({"-d", "0483", "-l"}).output.split('\n'))
        if (line.startsWith("Found "))
            found << line;
    return found;
}

bool VunitBench::wait_for_units(int lines, int limit_ms) const {
    QElapsedTimer timer;
    timer.start();
    // Counts lines, not units, since one unit can print several. The limit is checked only after a
    // listing, so even a limit of 0 gets one try.
    while (listing().size() != lines) {
        if (timer.elapsed() > limit_ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool VunitBench::write_file(const QString& name, const QByteArray& bytes) const {
    QFile out(file(name));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

QByteArray VunitBench::read_file(const QString& name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QByteArray VunitBench::upload(int alternate, quint32 address, int length) const {
    const QString target = file("upload.bin");
    // dfu-util refuses to upload into a file that already exists, so a second upload would fail
    // without this.
    QFile::remove(target);
    const Run done =
        dfu_util({"-d", "0483", "-a", QString::number(alternate), "-s",
                  QString("0x%1:%2").arg(address, 8, 16, QChar('0')).arg(length), "-U", target});
    if (done.exit_code != 0)
        return QByteArray();
    return read_file("upload.bin");
}

QByteArray VunitBench::dump_flash(int length) const {
    const Run done =
        vunit({"dump", "--flash", "--length", QString::number(length), "--out", file("dump.bin")});
    return done.exit_code == 0 ? read_file("dump.bin") : QByteArray();
}

QByteArray pattern_image(int size, quint32 seed) {
    QByteArray image(size, '\0');
    // The added 1 keeps seed 0 from starting xorshift at zero, where it would stay; seed 0 starts
    // at 1 and its first byte is 0x21.
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = char(x & 0x7f); // top bit clear: never 0xFF, always room for a set bit
    }
    return image;
}
