#include "child_process.h"
#include "unit_lock.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <pthread.h>

namespace {

// Waits for the end, collecting standard output on the way.
QByteArray output_until_the_end(DFU::ChildProcess& child) {
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!child.wait(10000) && clock.elapsed() < 10000) {
        output += child.read_output();
    }
    return output + child.read_output();
}

} // namespace

// The spawned child's own terms: its signals, its streams, its end.
class TestChildProcess : public QObject {
    Q_OBJECT
private slots:
    void child_starts_with_default_signals_data();
    void child_starts_with_default_signals();
    void sigpipe_stays_ignored_only_when_asked_data();
    void sigpipe_stays_ignored_only_when_asked();
    void streams_are_kept_apart_and_read_to_the_end();
    void waiting_returns_when_the_child_writes();
    void waiting_for_the_end_leaves_the_output_in_the_pipe_data();
    void waiting_for_the_end_leaves_the_output_in_the_pipe();
    void standard_input_stays_open_and_empty();
    void inherited_unit_lock_lasts_as_long_as_the_child_data();
    void inherited_unit_lock_lasts_as_long_as_the_child();
};

// The unit lock handed to a writing child stays taken while the child runs, after its
// holder in this process has gone (as when the program that started the write is killed);
// handed to no child, it goes with its holder.
void TestChildProcess::inherited_unit_lock_lasts_as_long_as_the_child_data() {
    QTest::addColumn<bool>("inherit");
    QTest::newRow("handed to the child") << true;
    QTest::newRow("kept from the child") << false;
}

void TestChildProcess::inherited_unit_lock_lasts_as_long_as_the_child() {
    QFETCH(bool, inherit);
    QTemporaryDir locks;
    QVERIFY(locks.isValid());
    qputenv("VELANTO_UNIT_LOCK_DIR", locks.path().toUtf8());
    auto holder = std::make_unique<support::UnitLock>("206D32A3524E");
    QVERIFY(holder->try_lock());

    DFU::ChildProcess child;
    if (inherit) {
        child.set_inherited_descriptors({holder->descriptor()});
    }
    QVERIFY(child.start("/bin/sh", {"-c", "read line"})); // ends when its input closes
    holder.reset();

    support::UnitLock other("206D32A3524E");
    if (inherit) {
        // Held by the running child, however long one waits.
        for (int attempt = 0; attempt < 10; ++attempt) {
            QVERIFY(!other.try_lock());
            QVERIFY(!other.could_not_be_made());
            QTest::qWait(20);
        }
        child.kill();
        QVERIFY(other.try_lock());
    } else {
        // Free while the child runs on (in the instant of its exec the child may still hold
        // the descriptor that it is about to close).
        QTRY_VERIFY_WITH_TIMEOUT(other.try_lock(), 2000);
        QVERIFY(child.running());
    }
    qunsetenv("VELANTO_UNIT_LOCK_DIR");
}

void TestChildProcess::child_starts_with_default_signals_data() {
    QTest::addColumn<bool>("block"); // else ignore
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM blocked in the caller") << true << int(SIGTERM);
    QTest::newRow("SIGPIPE ignored in the caller") << false << int(SIGPIPE);
    QTest::newRow("SIGINT ignored in the caller") << false << int(SIGINT);
}

void TestChildProcess::child_starts_with_default_signals() {
    QFETCH(bool, block);
    QFETCH(int, signal_number);
    sigset_t set, before;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    if (block) {
        pthread_sigmask(SIG_BLOCK, &set, &before);
    } else {
        sigaction(signal_number, &ignore, &previous);
    }

    DFU::ChildProcess child;
    const bool started =
        child.start("/bin/sh", {"-c", QString("kill -%1 $$; echo survived").arg(signal_number)});
    const QByteArray output = started ? output_until_the_end(child) : QByteArray();

    if (block) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    } else {
        sigaction(signal_number, &previous, nullptr);
    }
    QVERIFY(started);
    QVERIFY(!child.running());
    QCOMPARE(child.exit_status(), QProcess::CrashExit);
    QCOMPARE(output, QByteArray());
}

void TestChildProcess::sigpipe_stays_ignored_only_when_asked_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("caller_ignores");
    QTest::addColumn<bool>("survives");
    QTest::newRow("asked, caller ignores it") << true << true << true;
    QTest::newRow("asked, caller does not ignore it") << true << false << false;
    QTest::newRow("not asked, caller ignores it") << false << true << false;
}

void TestChildProcess::sigpipe_stays_ignored_only_when_asked() {
    QFETCH(bool, keep);
    QFETCH(bool, caller_ignores);
    QFETCH(bool, survives);
    struct sigaction disposition = {}, previous = {};
    disposition.sa_handler = caller_ignores ? SIG_IGN : SIG_DFL;
    sigaction(SIGPIPE, &disposition, &previous);

    DFU::ChildProcess child;
    child.set_keep_sigpipe_ignored(keep);
    const bool started = child.start("/bin/sh", {"-c", "kill -PIPE $$; echo survived"});
    const QByteArray output = started ? output_until_the_end(child) : QByteArray();
    sigaction(SIGPIPE, &previous, nullptr);

    QVERIFY(started);
    QCOMPARE(child.exit_status(), survives ? QProcess::NormalExit : QProcess::CrashExit);
    QCOMPARE(output, survives ? QByteArray("survived\n") : QByteArray());
}

void TestChildProcess::streams_are_kept_apart_and_read_to_the_end() {
    DFU::ChildProcess child;
    // More than a pipe holds, so the child only ends when its output is read meanwhile.
    QVERIFY(child.start("/bin/sh", {"-c", "head -c 300000 /dev/zero; echo oops >&2; exit 3"}));
    QCOMPARE(output_until_the_end(child).size(), 300000);
    QCOMPARE(child.read_error(), QByteArray("oops\n"));
    QCOMPARE(child.exit_status(), QProcess::NormalExit);
    QCOMPARE(child.exit_code(), 3);
    QVERIFY(!child.running());
}

void TestChildProcess::waiting_returns_when_the_child_writes() {
    DFU::ChildProcess child;
    QVERIFY(child.start("/bin/sh", {"-c", "echo first; sleep 5; echo second"}));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!child.wait(20000)); // the first line, long before the end
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(child.read_output(), QByteArray("first\n"));
    child.kill();
    QCOMPARE(child.exit_status(), QProcess::CrashExit);
    QVERIFY(!child.running());
}

void TestChildProcess::waiting_for_the_end_leaves_the_output_in_the_pipe_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ends");
    QTest::newRow("writes, then runs on") << "echo first; sleep 5; echo second" << false;
    QTest::newRow("writes, then ends") << "echo first; exit 4" << true;
}

void TestChildProcess::waiting_for_the_end_leaves_the_output_in_the_pipe() {
    QFETCH(QString, script);
    QFETCH(bool, ends);
    DFU::ChildProcess child;
    QVERIFY(child.start("/bin/sh", {"-c", script}));
    QElapsedTimer clock;
    clock.start();
    // Its first line does not end the wait; its end does, long before the time is up.
    QCOMPARE(child.wait_for_end(ends ? 20000 : 300), ends);
    QVERIFY(clock.elapsed() >= (ends ? 0 : 300));
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(child.read_output(), QByteArray("first\n"));
    if (ends) {
        QCOMPARE(child.exit_code(), 4);
    } else {
        child.kill();
    }
    QVERIFY(!child.running());
}

void TestChildProcess::standard_input_stays_open_and_empty() {
    DFU::ChildProcess child;
    // A read of standard input finds neither data nor its end while the child runs.
    QVERIFY(
        child.start("/bin/bash", {"-c", "if read -t 0.3 line; then echo data; "
                                        "elif (($? > 128)); then echo open; else echo end; fi"}));
    QCOMPARE(output_until_the_end(child), QByteArray("open\n"));
    QVERIFY(!child.running());
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "test_child_process.moc"
