// The fonts' set-up in a thread around code that forks, as the window's start-up runs it around
// the accessibility bridge's connection: the thread starts in the parent right after the fork,
// so no fork ever finds it running, and the fonts it registered are the program's.
#include "fonts.h"
#include "log_capture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRawFont>
#include <QtTest>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::mutex forks_mutex;
QList<QStringList> threads_at_forks; // for every fork, the threads of ours besides the main one

QString thread_name(const QString& task) {
    QFile comm(task + "/comm");
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Runs right before every fork. A thread started with std::async keeps the process's name;
// Qt's own threads name themselves.
void before_fork() {
    const QString main_name = thread_name("/proc/self/task/" + QString::number(::getpid()));
    QStringList own;
    const QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid.toLongLong() != ::getpid() && thread_name(tasks.filePath(tid)) == main_name) {
            own << tid;
        }
    }
    const std::lock_guard<std::mutex> lock(forks_mutex);
    threads_at_forks << own;
}

// A fork whose child ends at once, waited for as libdbus waits for the bus it starts.
void fork_and_wait() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
}

} // namespace

class TestFontsSetUpAroundFork : public QObject {
    Q_OBJECT

private slots:
    void no_fork_finds_the_thread_and_its_fonts_are_the_programs();
};

void TestFontsSetUpAroundFork::no_fork_finds_the_thread_and_its_fonts_are_the_programs() {
    QVERIFY(pthread_atfork(before_fork, nullptr, nullptr) == 0);
    LogCapture messages;
    int forks_inside = 0;
    support::set_up_fonts_in_background_around([&forks_inside] {
        // One fork, as libdbus forks once to start a bus; the thread starts right after it.
        fork_and_wait();
        ++forks_inside;
    });
    QCOMPARE(forks_inside, 1);
    // Called again, as the window's constructor does after the start-up's preparation.
    support::set_up_fonts_in_background_around([] {});

    QFile regular(":resources/VelantoSans-Regular.otf");
    QVERIFY(regular.open(QIODevice::ReadOnly));
    const QString family = QRawFont(regular.readAll(), 11).familyName();
    QVERIFY(!family.isEmpty());
    support::setup_fonts();
    QCOMPARE(support::velanto_font_name, family);
    QCOMPARE(QApplication::font().family(), family);
    QCOMPARE(messages.lines(), QStringList({"Info: Load/set default font: \"" + family + "\""}));

    // Once the fonts are taken, the thread has ended: a later fork finds nothing of ours.
    fork_and_wait();
    const std::lock_guard<std::mutex> lock(forks_mutex);
    QCOMPARE(threads_at_forks.size(), 2);
    for (const QStringList& own : threads_at_forks) {
        QVERIFY2(own.isEmpty(), qPrintable("threads of ours at a fork: " + own.join(", ")));
    }
}

QTEST_MAIN(TestFontsSetUpAroundFork)
#include "test_fonts_set_up_around_fork.moc"
