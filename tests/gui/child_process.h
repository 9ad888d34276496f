#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Cases that end the process (fatal messages) run in a second copy of the test binary,
// started with this variable naming the case; the test's main runs that case instead of
// the tests.
inline const char* child_case_variable() {
    return "VELANTO_GUI_TEST_CHILD";
}

struct ChildResult {
    bool started = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QByteArray out;
    QByteArray err;
};

inline ChildResult run_child_case(const QString& name) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_case_variable(), name);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildResult result;
    result.started = process.waitForStarted(10000);
    process.waitForFinished(30000);
    result.status = process.exitStatus();
    result.code = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

inline QByteArray child_case() {
    return qgetenv(child_case_variable());
}
