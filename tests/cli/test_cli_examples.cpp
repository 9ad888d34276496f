// The examples of velanto-upgrade-cli that the README and the manual page print, taken from
// the documents as a reader sees them and run in a shell against three virtual units: when an
// example returns, every unit is written and verified, its record complete, and its exit
// status told. The README's row also makes its units with the README's own commands.

#include "cli_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QStringList serials{"206D32A3524E", "3A7F21B04C19", "1B2C3D4E5F60"};
constexpr int run_limit_ms = 240000;

QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The README's shell blocks (```sh ... ```), in order.
QStringList readme_blocks() {
    static const QRegularExpression block("^```sh\\n(.*?)^```$",
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList blocks;
    auto matches = block.globalMatch(read_text(VELANTO_README));
    while (matches.hasNext()) {
        blocks << matches.next().captured(1);
    }
    return blocks;
}

// The one README block that holds every fragment; empty unless exactly one does.
QString readme_block_with(const QStringList& fragments) {
    QStringList found;
    for (const QString& block : readme_blocks()) {
        if (std::all_of(fragments.begin(), fragments.end(),
                        [&](const QString& fragment) { return block.contains(fragment); })) {
            found << block;
        }
    }
    return found.size() == 1 ? found.front() : QString();
}

// The manual page's first example as `man` shows it: the page rendered as plain text, and
// in its EXAMPLES section the first lines indented deeper than the section's text.
QString manual_page_example() {
    QProcess groff;
    groff.start("groff", {"-man", "-Tutf8", "-P-cbou", QStringLiteral(VELANTO_CLI_MANUAL_PAGE)});
    if (!groff.waitForFinished(30000) || groff.exitCode() != 0) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(groff.readAllStandardOutput()).split('\n');
    const int section = lines.indexOf("EXAMPLES");
    if (section < 0) {
        return {};
    }
    static const QRegularExpression indent("^( *)\\S");
    int text_indent = -1;
    QStringList example;
    for (int i = section + 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = indent.match(lines[i]);
        if (!match.hasMatch()) {
            if (!example.isEmpty()) {
                break; // the blank line after the example
            }
            continue;
        }
        const int depth = match.capturedLength(1);
        if (depth == 0) {
            break; // the next section
        }
        if (text_indent < 0) {
            text_indent = depth;
        } else if (depth > text_indent) {
            example << lines[i];
        } else if (!example.isEmpty()) {
            break;
        }
    }
    // The example's own indentation stays, less the page's.
    int common = INT_MAX;
    for (const QString& line : example) {
        common = std::min(common, int(indent.match(line).capturedLength(1)));
    }
    for (QString& line : example) {
        line.remove(0, common);
    }
    return example.isEmpty() ? QString() : example.join('\n') + '\n';
}

// A shell in a process group of its own: the jobs of an example that returned too early can
// be ended with it.
class ExampleShell : public QProcess {
protected:
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    void setupChildProcess() override {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setpgid(0, 0);
    }
    QT_WARNING_POP
};

QByteArray program_image() {
    QFile file(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/firmware.bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    int exit_code = -1;
    QString output;
};

Run vunit(const QString& unit_dir, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("VELANTO_VUNIT_TOOLS") + "/velanto-vunit",
                  QStringList{"--dir", unit_dir} + arguments);
    Run run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exit_code = process.exitCode();
    }
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

} // namespace

class TestCliExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(CliProcess::program()), "VELANTO_CLI_PROGRAM is not set");
        QVERIFY(!program_image().isEmpty());
    }

    void example_ends_with_every_unit_verified_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("shell");
        for (const QString& document : {"readme", "manual-page"}) {
            for (const QString& shell : {"bash", "sh"}) {
                QTest::newRow(qPrintable(document + "-" + shell)) << document << shell;
            }
        }
    }

    void example_ends_with_every_unit_verified() {
        QFETCH(QString, document);
        QFETCH(QString, shell);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        QVERIFY(QDir(work.path()).mkdir("tmp") && QDir(work.path()).mkdir("runtime"));
        // As in the source folder: the build at ./build.
        QVERIFY(QFile::link(VELANTO_BUILD_DIR, work.filePath("build")));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", work.filePath("tmp"));
        environment.insert("XDG_RUNTIME_DIR", work.filePath("runtime"));
        environment.remove("VELANTO_VUNIT_DIR");
        environment.remove("LD_LIBRARY_PATH");

        QString script;
        QString unit_dir;
        if (document == "readme") {
            // The README's own set-up makes the units, in a folder of its choosing.
            const QString setup = readme_block_with({"velanto-vunit make", "VELANTO_VUNIT_DIR"});
            const QString example = readme_block_with({"upgrade --serial", "wait"});
            QVERIFY2(!setup.isEmpty(), "the README has no one block that makes the virtual units");
            QVERIFY2(!example.isEmpty(), "the README has no one example that upgrades every unit");
            script = setup + example;
        } else {
            script = manual_page_example();
            QVERIFY2(script.contains("upgrade --serial"),
                     qPrintable("no example in the manual page's EXAMPLES: " + script));
            // What the README's set-up does, for the page's reader with units of their own.
            unit_dir = work.filePath("units");
            QFile image(work.filePath("C1.bin"));
            QProcess mkimage;
            mkimage.start(QStringLiteral(VELANTO_MKIMAGE),
                          {"firmware", "--revision", "C1", "--out", image.fileName()});
            QVERIFY(mkimage.waitForFinished(60000) && mkimage.exitCode() == 0);
            for (int unit = 1; unit <= 3; ++unit) {
                const Run made =
                    vunit(unit_dir, {"make", "--unit", QString::number(unit), "--otp-type", "3",
                                     "--firmware", image.fileName(), "--return-delay-ms", "300"});
                QVERIFY2(made.exit_code == 0, qPrintable(made.output));
            }
            environment.insert("VELANTO_VUNIT_DIR", unit_dir);
            environment.insert("LD_LIBRARY_PATH", qEnvironmentVariable("VELANTO_VUNIT_TOOLS"));
            environment.insert("PATH",
                               QString(VELANTO_BUILD_DIR) + ":" + environment.value("PATH"));
        }
        // What a copy from the page would run: plain text a shell can read.
        for (const QChar c : script) {
            QVERIFY2(c.unicode() < 128, qPrintable(QString("not ASCII: %1 in\n%2").arg(c, script)));
        }

        ExampleShell example;
        example.setProcessEnvironment(environment);
        example.setWorkingDirectory(work.path());
        example.setProcessChannelMode(QProcess::MergedChannels);
        example.start(shell, {"-c", script});
        QVERIFY(example.waitForStarted(30000));
        const pid_t group = pid_t(example.processId());
        const bool returned = example.waitForFinished(run_limit_ms);
        const QString output = QString::fromUtf8(example.readAll());
        // Whatever the example left running must not outlive the checks' verdict.
        auto end_jobs = qScopeGuard([&] {
            if (group > 0 && ::kill(-group, SIGKILL) == 0) {
                // Gone before the folder goes, which they would otherwise write into.
                QElapsedTimer clock;
                clock.start();
                while (::kill(-group, 0) == 0 && clock.elapsed() < 5000) {
                    QThread::msleep(20);
                }
            }
            if (!returned) {
                example.kill();
                example.waitForFinished(5000);
            }
        });
        QVERIFY2(returned, qPrintable("the example did not return:\n" + output));
        QVERIFY2(example.exitStatus() == QProcess::NormalExit && example.exitCode() == 0,
                 qPrintable(QString("exit %1:\n%2").arg(example.exitCode()).arg(output)));

        if (unit_dir.isEmpty()) {
            // The README's units live in the folder its set-up made under TMPDIR.
            const QDir tmp(work.filePath("tmp"));
            for (const QString& made : tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (QFile::exists(tmp.filePath(made + "/bus"))) {
                    unit_dir = tmp.filePath(made);
                }
            }
            QVERIFY2(!unit_dir.isEmpty(), "the README's set-up made no units under TMPDIR");
        }

        // Right now, as the example has returned: every unit is done.
        const QByteArray image = program_image();
        for (int unit = 1; unit <= 3; ++unit) {
            const QString serial = serials[unit - 1];
            QVERIFY2(output.contains(serial + ": exit status 0\n"),
                     qPrintable(serial + " has no exit status 0 in:\n" + output));

            // Where the example ran: the test's folder, or the one the README's set-up moved to.
            const QString name = "unit-" + serial + ".jsonl";
            const QString record =
                QFile::exists(work.filePath(name)) ? work.filePath(name) : unit_dir + "/" + name;
            QString problem;
            const QList<QJsonObject> events =
                CliProcess::parse_events(read_text(record).toUtf8(), &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(!events.isEmpty(), qPrintable("the record of " + serial + " is empty"));
            QCOMPARE(events.last()["event"].toString(), QString("finished"));
            QCOMPARE(events.last()["exit_status"].toInt(), 0);
            int written = 0;
            int verified = 0;
            for (const QJsonObject& event : events) {
                written += event["event"] == "written" ? 1 : 0;
                verified += event["event"] == "verified" && event["result"] == "equal" ? 1 : 0;
            }
            QCOMPARE(written, 1);
            QCOMPARE(verified, 1);

            const QString dump = work.filePath(QString("flash-%1.bin").arg(unit));
            const Run dumped =
                vunit(unit_dir, {"dump", "--unit", QString::number(unit), "--flash", "--length",
                                 QString::number(image.size()), "--out", dump});
            QVERIFY2(dumped.exit_code == 0, qPrintable(dumped.output));
            QFile flash(dump);
            QVERIFY(flash.open(QIODevice::ReadOnly));
            QVERIFY2(flash.readAll() == image,
                     qPrintable("unit " + serial + " does not hold the image"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliExamples)
#include "test_cli_examples.moc"
