#include "instance_lock.h"

#include <QtTest>

// The lock between processes of one user session; this process plays both sides where it can,
// since QLockFile tells holders apart by process id.
class TestInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lives_in_the_runtime_directory();
    void a_held_lock_blocks_and_names_its_holder();
    void a_freed_lock_can_be_taken_again();
    void lock_of_a_dead_process_does_not_block();
    void an_old_lock_of_a_live_process_still_blocks();

private:
    QTemporaryDir runtime_dir;
    QByteArray saved_runtime_dir;
};

void TestInstanceLock::init() {
    saved_runtime_dir = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
}

void TestInstanceLock::cleanup() {
    qputenv("XDG_RUNTIME_DIR", saved_runtime_dir);
}

void TestInstanceLock::lives_in_the_runtime_directory() {
    QCOMPARE(support::runtime_directory(), runtime_dir.path());
    support::InstanceLock lock("velanto-test.lock");
    QCOMPARE(lock.path(), runtime_dir.filePath("velanto-test.lock"));
    QVERIFY(lock.try_lock());
    QVERIFY(QFileInfo::exists(lock.path()));
}

void TestInstanceLock::a_held_lock_blocks_and_names_its_holder() {
    support::InstanceLock first("velanto-test.lock");
    QVERIFY(first.try_lock());
    support::InstanceLock second("velanto-test.lock");
    QVERIFY(!second.try_lock());
    QVERIFY(!second.could_not_be_made());
    QCOMPARE(second.holder_pid(), QCoreApplication::applicationPid());
    // Another name is another lock (one per unit serial, say).
    support::InstanceLock other("velanto-unit-206D32A3524E.lock");
    QVERIFY(other.try_lock());
}

void TestInstanceLock::a_freed_lock_can_be_taken_again() {
    {
        support::InstanceLock first("velanto-test.lock");
        QVERIFY(first.try_lock());
    }
    QVERIFY(!QFileInfo::exists(runtime_dir.filePath("velanto-test.lock")));
    support::InstanceLock second("velanto-test.lock");
    QVERIFY(second.try_lock());
    second.unlock();
    support::InstanceLock third("velanto-test.lock");
    QVERIFY(third.try_lock());
}

void TestInstanceLock::lock_of_a_dead_process_does_not_block() {
    // A child takes the lock and is killed before it can remove the file.
    QProcess child;
    child.start("/bin/sh", {"-c", "sleep 30"});
    QVERIFY(child.waitForStarted());
    const qint64 dead_pid = child.processId();
    child.kill();
    QVERIFY(child.waitForFinished());
    QFile file(runtime_dir.filePath("velanto-test.lock"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(dead_pid) + "\nsh\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();

    support::InstanceLock lock("velanto-test.lock");
    QVERIFY(lock.try_lock());
}

void TestInstanceLock::an_old_lock_of_a_live_process_still_blocks() {
    support::InstanceLock first("velanto-test.lock");
    QVERIFY(first.try_lock());
    // QLockFile's default would call a lock stale after 30 s; an hour later it still holds.
    QFile file(first.path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
    file.close();
    support::InstanceLock second("velanto-test.lock");
    QVERIFY(!second.try_lock());
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "test_instance_lock.moc"
