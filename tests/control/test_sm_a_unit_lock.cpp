#include "fake_dfu_util.h"
#include "scan.h"
#include "sm_a.h"
#include "unit_files.h"
#include "unit_lock.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace unit_files;

// The worker drives a unit only while it holds the unit's lock, the one the command line
// takes too; a unit that another process holds is neither read nor written.
class TestSM_A_UnitLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(runtime.isValid());
        qputenv("VELANTO_UNIT_LOCK_DIR", runtime.path().toLocal8Bit());
    }

    void init() {
        files = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDfuUtil>();
        QVERIFY(write_file(files->path() + "/desired.bin", image("C2")));
        attach(*fake, first_serial, otp(), image("C1"));
        worker =
            std::make_unique<SM_A>(files->path() + "/desired.dfu", files->path() + "/desired.bin",
                                   files->path() + "/uploaded.bin");
        worker->restart_delay_ms = 20;
        worker->poll_interval_ms = 40;
        connect(
            worker.get(), &SM_A::sig_ListingUnusable, worker.get(),
            [this](DFU::ListingIssue issue) {
                busy_reports += issue == DFU::ListingIssue::unit_busy;
                unusable_reports += issue == DFU::ListingIssue::unit_lock_unusable;
            },
            Qt::DirectConnection);
        connect(
            worker.get(), &SM_A::sig_DevConn, worker.get(), [this] { ++reads; },
            Qt::DirectConnection);
        connect(
            worker.get(), &SM_A::sig_A0_entered, worker.get(), [this] { ++passes_begun; },
            Qt::DirectConnection);
        busy_reports = 0;
        unusable_reports = 0;
        reads = 0;
    }

    void cleanup() {
        qputenv("VELANTO_UNIT_LOCK_DIR", runtime.path().toLocal8Bit());
        worker->do_stop();
        QVERIFY(worker->wait(15000));
        worker.reset();
        fake.reset();
        files.reset();
    }

    void unit_held_elsewhere_is_not_read_until_it_is_let_go() {
        auto elsewhere = std::make_unique<support::UnitLock>(first_serial);
        QVERIFY(elsewhere->try_lock());
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(busy_reports >= 3, 15000);
        QCOMPARE(int(reads), 0);
        QCOMPARE(calls_with(*fake, "0x1FFF7800:512 -U"), 0); // the OTP block was not read

        elsewhere.reset();
        QTRY_VERIFY_WITH_TIMEOUT(reads == 1, 15000);
    }

    // A lock that cannot be opened is no lock of ours: the unit is not read, and told as
    // such, as the command line refuses it. Both hold even for root.
    void unit_whose_lock_cannot_be_opened_is_not_driven_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("a folder where no lock file can be made") << "proc";
        QTest::newRow("a link planted at the lock's name") << "link";
    }

    void unit_whose_lock_cannot_be_opened_is_not_driven() {
        QFETCH(QString, case_name);
        QTemporaryDir locks;
        if (case_name == "proc") {
            qputenv("VELANTO_UNIT_LOCK_DIR", "/proc");
        } else {
            qputenv("VELANTO_UNIT_LOCK_DIR", locks.path().toLocal8Bit());
            QVERIFY(QFile::link(locks.filePath("elsewhere"),
                                locks.filePath(support::unit_lock_name(first_serial))));
        }
        support::UnitLock unusable(first_serial);
        QVERIFY(!unusable.try_lock());
        QVERIFY(unusable.could_not_be_made());
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(unusable_reports >= 3, 15000);
        QCOMPARE(int(reads), 0);
        QCOMPARE(calls_with(*fake, "0x1FFF7800:512 -U"), 0); // the OTP block was not read
        QCOMPARE(int(busy_reports), 0);
        QVERIFY(!QFile::exists(locks.filePath("elsewhere")));
    }

    void driven_unit_is_held_until_it_is_gone() {
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(reads == 1, 15000);
        support::UnitLock second(first_serial);
        QVERIFY(!second.try_lock());
        QVERIFY(!second.could_not_be_made());

        // Once the unit is gone the worker begins a new pass, without the unit's lock.
        const int passes = passes_begun;
        detach(*fake);
        QTRY_VERIFY_WITH_TIMEOUT(passes_begun > passes, 15000);
        // A child of the worker that is being started may hold it for the instant of its exec.
        QTRY_VERIFY_WITH_TIMEOUT(second.try_lock(), 2000);
    }

private:
    QTemporaryDir runtime;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<FakeDfuUtil> fake;
    std::unique_ptr<SM_A> worker;
    std::atomic<int> busy_reports{0};
    std::atomic<int> unusable_reports{0};
    std::atomic<int> reads{0};
    std::atomic<int> passes_begun{0};
};

QTEST_GUILESS_MAIN(TestSM_A_UnitLock)
#include "test_sm_a_unit_lock.moc"
