/*
 * Makes, drives and removes a throwaway PostgreSQL server through its own command line programs.
 * start() finds them, picks the folder and the user, and passes initdb and pg_ctl to run(), which
 * waits for the program and keeps the error text in failure. psql() and conninfo() reach the
 * server through the socket in that folder, while pause() and resume() signal the processes that
 * server_processes() finds in /proc. start() comes first, since run() and server_processes() use
 * folder unchecked; stop() lets paused processes go on before it shuts the server down.
 */
#include "pg_cluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

QProcessEnvironment server_environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
    for (const QString& key : environment.keys()) {
        if (key.startsWith("PG")) {
            environment.remove(key);
        }
    }
    environment.insert("LC_ALL", "C");
    environment.insert("LANG", "C");
    return environment;
}

} // namespace

PgCluster::~PgCluster() {
    stop();
}

QString PgCluster::server_programs() {
    const QString on_path = QStandardPaths::findExecutable("initdb");
    // An initdb on PATH may be a link, so the folder it resolves to counts, and only when pg_ctl
    // lies beside it.
    if (!on_path.isEmpty() && QFile::exists(QFileInfo(on_path).canonicalPath() + "/pg_ctl")) {
        return QFileInfo(on_path).canonicalPath();
    }
    QVersionNumber newest;
    QString found;
    for (const QString& version :
         QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = "/usr/lib/postgresql/" + version + "/bin";
        const QVersionNumber number = QVersionNumber::fromString(version);
        // Versions compare by number, so 15 beats 9.6, which would win as text. A folder whose
        // name does not begin with a number gives a null version, which is not above the null
        // start value and is passed over.
        if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/pg_ctl") && number > newest) {
            newest = number;
            found = bin;
        }
    }
    return found;
}

bool PgCluster::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessEnvironment(server_environment());
    process.setWorkingDirectory(folder->path());
    if (run_as.isEmpty()) {
        process.start(program, arguments);
    } else {
        process.start("runuser", QStringList{"-u", run_as, "--", program} + arguments);
    }
    if (!process.waitForStarted(-1)) {
        failure = program + " did not start: " + process.errorString();
        return false;
    }
    process.closeWriteChannel();
    // Qt reads both output channels while it waits, so a talkative program does not block on a
    // full pipe.
    process.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (output) {
        *output = out;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Both texts go into a single arg() call, so that a percent sign and a digit in the error
        // text are not taken for a place marker.
        failure = QString("%1 failed (%2): %3%4")
                      .arg(QFileInfo(program).fileName())
                      .arg(process.exitCode())
                      .arg(QString::fromLocal8Bit(process.readAllStandardError()), out);
        return false;
    }
    return true;
}

bool PgCluster::start(bool durable) {
    programs = server_programs();
    if (programs.isEmpty()) {
        failure = "PostgreSQL's server programs (initdb, pg_ctl) are not installed "
                  "(Debian: postgresql-15)";
        return false;
    }
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            failure = "running as root, and there is no user nobody to run PostgreSQL as";
            return false;
        }
        // Under /tmp, which nobody may enter, and not the suite's TMPDIR, which it may not.
        folder = std::make_unique<QTemporaryDir>("/tmp/velanto-pg-XXXXXX");
        // The folder must change hands before initdb runs, because nobody has to create the data
        // folder inside it.
        if (!folder->isValid() || ::chown(QFile::encodeName(folder->path()).constData(),
                                          nobody->pw_uid, nobody->pw_gid) != 0) {
            failure = "the cluster's folder cannot be made for nobody";
            return false;
        }
        run_as = "nobody";
    } else {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velanto-pg-XXXXXX");
        if (!folder->isValid()) {
            failure = "the cluster's folder cannot be made";
            return false;
        }
    }
    const QString data = folder->path() + "/data";
    if (!run(programs + "/initdb",
             {"-D", data, "--no-sync", "-U", admin, "--auth=trust", "-E", "UTF8", "--locale=C"})) {
        return false;
    }
    // pg_ctl passes these options through a shell, which turns the two quotes into an empty value.
    QString options = QString("-k %1 -c listen_addresses='' -p %2 -c max_connections=100")
                          .arg(folder->path())
                          .arg(port);
    if (!durable) {
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    }
    // With -w, pg_ctl reports success only once the server is ready, within 120 seconds, so psql()
    // can connect as soon as start() returns true.
    if (!run(programs + "/pg_ctl", {"-D", data, "-l", folder->path() + "/server.log", "-w", "-t",
                                    "120", "-o", options, "start"})) {
        QFile log(folder->path() + "/server.log");
        if (log.open(QIODevice::ReadOnly)) {
            failure += "\n" + QString::fromLocal8Bit(log.readAll());
        }
        return false;
    }
    started = true;
    return true;
}

void PgCluster::stop() {
    if (!folder) {
        return;
    }
    if (started) {
        // A stopped process does not act on the shutdown signal, so without this pg_ctl would wait
        // in vain.
        resume();
        // The data is deleted next, so an orderly shutdown is not needed, but -w holds the
        // folder's removal back while the server ends.
        run(programs + "/pg_ctl",
            {"-D", folder->path() + "/data", "-m", "immediate", "-w", "stop"});
        started = false;
    }
    folder.reset();
}

QString PgCluster::conninfo(const QString& user, const QString& dbname) const {
    return QString("host=%1 port=%2 user=%3 dbname=%4")
        .arg(socket_folder())
        .arg(port)
        .arg(user, dbname);
}

bool PgCluster::psql(const QStringList& arguments, QString* output, const QString& user,
                     const QString& dbname) {
    QString client = programs + "/psql";
    if (!QFile::exists(client)) {
        client = QStandardPaths::findExecutable("psql");
    }
    QProcess process;
    process.setProcessEnvironment(server_environment());
    // -X ignores the user's psqlrc, and -q, -A and -t leave bare values, so a count prints as 5
    // alone. ON_ERROR_STOP makes a script given with -f fail at its first error.
    process.start(client, QStringList{"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                                      socket_folder(), "-p", QString::number(port), "-U", user,
                                      "-d", dbname} +
                              arguments);
    if (!process.waitForStarted(-1)) {
        failure = "psql did not start";
        return false;
    }
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool PgCluster::sql(const QString& statement, QString* output, const QString& dbname) {
    return psql({"-c", statement}, output, admin, dbname);
}

QList<qint64> PgCluster::server_processes() const {
    QList<qint64> pids;
    QFile pid_file(folder->path() + "/data/postmaster.pid");
    if (!pid_file.open(QIODevice::ReadOnly)) {
        return pids;
    }
    const qint64 postmaster = pid_file.readLine().trimmed().toLongLong();
    if (postmaster <= 0) {
        return pids;
    }
    pids << postmaster;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        // The program's name stands in parentheses and may itself hold blanks or parentheses, so
        // the split starts after the last one. From "812 (postgres) S 800 1" it makes S, 800 and
        // 1, and fields[1] is the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == postmaster) {
            pids << pid;
        }
    }
    return pids;
}

bool PgCluster::pause() {
    const QList<qint64> pids = server_processes();
    for (qint64 pid : pids) {
        ::kill(pid_t(pid), SIGSTOP);
    }
    paused = !pids.isEmpty();
    return paused;
}

bool PgCluster::resume() {
    if (!paused) {
        return true;
    }
    for (qint64 pid : server_processes()) {
        ::kill(pid_t(pid), SIGCONT);
    }
    paused = false;
    return true;
}
