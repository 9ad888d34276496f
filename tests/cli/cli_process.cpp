/*
 * Starts the command-line program as a child process with a private environment, gathers what it
 * prints and turns its JSON lines into objects that tests can search. The constructor and
 * set_variable prepare the environment, which the child receives when start_cli launches it. The
 * waiting calls then move standard output from QProcess into out_, and finish() drains the rest
 * and returns it with the exit code. Since out_ is never cleared, output that an earlier wait has
 * read is still part of the final result.
 */
#include "cli_process.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

QList<QJsonObject> CliProcess::Result::of(const QString& event) const {
    QList<QJsonObject> found;
    for (const QJsonObject& object : events) {
        if (object["event"].toString() == event) {
            found << object;
        }
    }
    return found;
}

QStringList CliProcess::Result::names() const {
    QStringList found;
    for (const QJsonObject& object : events) {
        found << object["event"].toString();
    }
    return found;
}

CliProcess::CliProcess(const QString& unit_dir, const QString& runtime_dir, bool own_group)
    : own_group_(own_group) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_LIBRARY_PATH", qEnvironmentVariable("VELANTO_VUNIT_TOOLS"));
    environment.insert("VELANTO_VUNIT_DIR", unit_dir);
    environment.insert("XDG_RUNTIME_DIR", runtime_dir);
    // The unit locks too stay apart from other tests' (and a session's) unless the test
    // shares a folder of its own.
    if (!environment.contains("VELANTO_UNIT_LOCK_DIR")) {
        environment.insert("VELANTO_UNIT_LOCK_DIR", runtime_dir);
    }
    // So does the service record: each test reads back only its own attempts.
    if (!runtime_dir.isEmpty()) {
        environment.insert("XDG_DATA_HOME", runtime_dir + "/data");
    }
    setProcessEnvironment(environment);
}

void CliProcess::set_variable(const QString& name, const QString& value) {
    // processEnvironment() returns a copy, so the changed copy has to be set back; a child that
    // already runs keeps the environment it was started with.
    QProcessEnvironment environment = processEnvironment();
    environment.insert(name, value);
    setProcessEnvironment(environment);
}

QString CliProcess::program() {
    return qEnvironmentVariable("VELANTO_CLI_PROGRAM");
}

// Qt 5 offers no other hook into the forked child; the hook is only marked for removal.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void CliProcess::setupChildProcess() {
    // Runs in the child between fork and exec: a dying test leaves no program behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (own_group_) {
        // With zeros the child becomes leader of a new group whose id is its own pid, so
        // kill(-pid) reaches it and its children in that group.
        setpgid(0, 0);
    }
}
QT_WARNING_POP

void CliProcess::start_cli(const QStringList& arguments) {
    start(program(), arguments);
    waitForStarted(30000);
}

bool CliProcess::wait_for_output(const QByteArray& fragment, int limit_ms, int times) {
    QElapsedTimer clock;
    clock.start();
    // The count covers all output since the start, not since the last call: to await a second
    // "finished", pass times = 2.
    while (out_.count(fragment) < times) {
        if (clock.elapsed() > limit_ms || state() == QProcess::NotRunning) {
            // The last lines may have arrived just before the end or the limit, so one more read
            // decides.
            out_ += readAllStandardOutput();
            return out_.count(fragment) >= times;
        }
        waitForReadyRead(50);
        out_ += readAllStandardOutput();
    }
    return true;
}

QList<QJsonObject> CliProcess::events_so_far() {
    out_ += readAllStandardOutput();
    // While the program runs, the last line may be cut off; it fails to parse and is left out, so
    // the problem is dropped.
    QString problem;
    return parse_events(out_, &problem);
}

CliProcess::Result CliProcess::finish(int limit_ms) {
    Result result;
    if (!waitForFinished(limit_ms)) {
        kill();
        waitForFinished();
    } else if (exitStatus() == QProcess::NormalExit) {
        // Without a normal exit there is no exit code to report, and the field stays -1.
        result.exit_code = exitCode();
    }
    out_ += readAllStandardOutput();
    result.out = out_;
    result.err = readAllStandardError();
    result.events = parse_events(result.out, &result.json_problem);
    return result;
}

CliProcess::Result CliProcess::run(const QString& unit_dir, const QString& runtime_dir,
                                   const QStringList& arguments, int limit_ms) {
    CliProcess process(unit_dir, runtime_dir);
    process.start_cli(arguments);
    return process.finish(limit_ms);
}

QList<QJsonObject> CliProcess::parse_events(const QByteArray& out, QString* problem) {
    QList<QJsonObject> events;
    problem->clear();
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !document.object()["event"].isString()) {
            // Only the first bad line is kept; parsing goes on, so later events are still
            // returned.
            if (problem->isEmpty()) {
                *problem = QString::fromUtf8(line);
            }
            continue;
        }
        events << document.object();
    }
    return events;
}
