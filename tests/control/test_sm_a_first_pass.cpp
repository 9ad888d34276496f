#include "fake_dfu_util.h"
#include "sm_a.h"
#include "worker_recorder.h"

#include <QtTest>

// The first-pass flag is process-wide, so this test has a process of its own: the first
// worker that runs here makes the very first pass of the process.
class TestSM_A_FirstPass : public QObject {
    Q_OBJECT
private slots:
    void only_the_first_pass_of_the_process_skips_the_restart_delay();
};

namespace {

const int restart_ms = 700;

// Time from each pass's sig_NoDevConn to its sig_A2_entered, which only the pause separates.
std::vector<qint64> pauses_ms(const WorkerRecorder& recorder) {
    std::vector<qint64> out;
    const std::vector<WorkerRecorder::Entry> entries = recorder.entries();
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].name == "NoDevConn" && entries[i + 1].name == "A2_entered") {
            out.push_back((entries[i + 1].at_ns - entries[i].at_ns) / 1000000);
        }
    }
    return out;
}

} // namespace

void TestSM_A_FirstPass::only_the_first_pass_of_the_process_skips_the_restart_delay() {
    FakeDfuUtil fake;
    fake.set_listing("dfu-util 0.11\n\n");
    std::vector<qint64> first_worker;
    {
        SM_A worker("a.dfu", "a.bin", "up.bin");
        worker.restart_delay_ms = restart_ms;
        worker.poll_interval_ms = 10;
        WorkerRecorder recorder(&worker);
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count("A2_entered") >= 2, 10000);
        worker.do_stop();
        QVERIFY(worker.wait(10000));
        first_worker = pauses_ms(recorder);
    }
    QVERIFY(first_worker.size() >= 2);
    QVERIFY2(first_worker[0] < restart_ms, qPrintable(QString::number(first_worker[0])));
    QVERIFY(first_worker[1] >= restart_ms);

    // A later worker of the same process pauses from its first pass on.
    SM_A worker("a.dfu", "a.bin", "up.bin");
    worker.restart_delay_ms = restart_ms;
    WorkerRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count("A2_entered") >= 1, 10000);
    worker.do_stop();
    QVERIFY(worker.wait(10000));
    const std::vector<qint64> second_worker = pauses_ms(recorder);
    QVERIFY(!second_worker.empty());
    QVERIFY(second_worker[0] >= restart_ms);
}

QTEST_GUILESS_MAIN(TestSM_A_FirstPass)
#include "test_sm_a_first_pass.moc"
