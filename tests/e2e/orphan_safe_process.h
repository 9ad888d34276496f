#pragma once

#include <QProcess>

// A QProcess whose child receives SIGTERM when the test that started it dies, so a crashed
// or killed test leaves no X server or program behind.
class OrphanSafeProcess : public QProcess {
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};
