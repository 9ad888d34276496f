// Where no session bus runs, making the window forks: Qt's accessibility bridge connects at the
// first accessibility event, and libdbus forks to start a bus. A thread of the program's own
// that allocates at that moment can leave the child, and the window that waits for it, stuck
// on a lock for good. The window is made here as the program makes it, on a real X display
// without a session bus, and every fork records which threads were running.
#include "app_under_test.h"
#include "delivered_settings.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

struct ForkSeen {
    QString forking_thread;
    QStringList own_threads; // threads other than the main one that carry the program's name
};

std::mutex forks_mutex;
QList<ForkSeen> forks;

QString thread_name(const QString& task) {
    QFile comm(task + "/comm");
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Runs in the forking thread right before the fork. Qt and its libraries name their threads
// ("QXcbEventQueue", "QDBusConnection"); a thread started with std::async or std::thread keeps
// the process's name.
void before_fork() {
    const QString self = QString("/proc/self/task/%1").arg(::gettid());
    const QString main_name = thread_name("/proc/self/task/" + QString::number(::getpid()));
    ForkSeen seen{thread_name(self), {}};
    const QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name = thread_name(tasks.filePath(tid));
        if (tid.toLongLong() != ::getpid() && name == main_name) {
            seen.own_threads << QString("%1 (%2)").arg(tid, name);
        }
    }
    std::lock_guard<std::mutex> lock(forks_mutex);
    forks << seen;
}

} // namespace

class TestForkWhileMakingWindow : public QObject {
    Q_OBJECT

private slots:
    void no_thread_of_ours_runs_at_the_fork();
};

void TestForkWhileMakingWindow::no_thread_of_ours_runs_at_the_fork() {
    QVERIFY(pthread_atfork(before_fork, nullptr, nullptr) == 0);
    const Settings::Settings settings = delivered_settings(Device::SULV, "2.0");
    std::unique_ptr<MainWindow> window(
        MainWindow_factory(&settings, nullptr, false, MainWindow::TextLayout::at_first_expose));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    std::lock_guard<std::mutex> lock(forks_mutex);
    // Without a bus the bridge's connection always forks; no fork means no test.
    QVERIFY2(!forks.isEmpty(), "making the window did not fork");
    for (const ForkSeen& seen : forks) {
        QVERIFY2(seen.own_threads.isEmpty(),
                 qPrintable(QString("fork in thread %1 while these ran: %2")
                                .arg(seen.forking_thread, seen.own_threads.join(", "))));
    }
}

int main(int argc, char** argv) {
    // An X display of its own (the server is all that is needed of the harness: `sleep` stands
    // in for its program) and no session bus, neither named nor in the runtime directory.
    AppUnderTest display("sleep", {"600"}, QProcessEnvironment::systemEnvironment());
    if (!display.started()) {
        qCritical("no X display for the test");
        return 1;
    }
    qputenv("DISPLAY", display.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    QTemporaryDir runtime_dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
    QApplication application(argc, argv);
    TestForkWhileMakingWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fork_while_making_window.moc"
