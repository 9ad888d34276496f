/*
 * Checks which worker signals reach the debug log once enable_debug_output has connected them, and
 * when repeats are left out. The tests emit the signals themselves and never start the worker,
 * then compare the captured lines. NoDevConn and scanning are the repeating names: either one is
 * logged only if the last logged name was neither of them. That memory belongs to the process, not
 * to a worker, so it also carries over from one test to the next.
 */
#include "log_capture.h"
#include "sm_a.h"

#include <QtTest>
#include <functional>
#include <map>
#include <thread>

namespace {

// The inner quotes are part of the expected line; the Info line written by enable_debug_output has
// none.
QString logged(const QString& name) {
    return "Debug: \"SM_A: /sig_" + name + "\"";
}

// Emits the worker's signals by the names of the debug logger's table.
void emit_by_name(SM_A& worker, const QString& name) {
    // The lambdas hold the worker by reference, which is fine because the map lives only for this
    // call.
    const std::map<QString, std::function<void()>> emitters = {
        {"NoDevConn", [&] { emit worker.sig_NoDevConn(); }},
        {"scanning", [&] { emit worker.sig_scanning(); }},
        {"readingInfo", [&] { emit worker.sig_readingInfo(); }},
        {"DevConn", [&] { emit worker.sig_DevConn(); }},
        {"FwDownloading", [&] { emit worker.sig_FwDownloading(); }},
        {"FwDownloaded", [&] { emit worker.sig_FwDownloaded(); }},
        {"FwUploading", [&] { emit worker.sig_FwUploading(); }},
        {"FwUploadedDiffers", [&] { emit worker.sig_FwUploadedDiffers(); }},
        {"FwUploadedMatches", [&] { emit worker.sig_FwUploadedMatches(); }},
        {"DeviceError", [&] { emit worker.sig_DeviceError("dfu-util failed"); }},
        {"A0_entered", [&] { emit worker.sig_A0_entered(); }},
        {"A4_entered", [&] { emit worker.sig_A4_entered(); }},
        {"A7_entered", [&] { emit worker.sig_A7_entered(); }},
    };
    // at() throws for a name missing from the map, so a misspelt row cannot pass by emitting
    // nothing.
    emitters.at(name)();
}

} // namespace

class TestSM_A_DebugOutput : public QObject {
    Q_OBJECT
private slots:
    void repeating_names_are_logged_once_per_stretch_data();
    void repeating_names_are_logged_once_per_stretch();
    void memory_is_shared_by_all_workers();
    void loggers_run_in_the_emitting_thread();
};

void TestSM_A_DebugOutput::repeating_names_are_logged_once_per_stretch_data() {
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("expected");
    // Every row starts with a signal that does not repeat, which sets the memory whatever
    // an earlier row left in it.
    QTest::newRow("passes without a unit")
        << QStringList{"readingInfo", "NoDevConn", "scanning", "NoDevConn", "scanning", "NoDevConn"}
        << QStringList{logged("readingInfo"), logged("NoDevConn")};
    // NoDevConn is logged again after readingInfo because that name ended the stretch. The first
    // scanning is dropped since it follows NoDevConn, while the one after DevConn is logged and
    // its two repeats are not.
    QTest::newRow("unit read and polled")
        << QStringList{"FwDownloaded", "NoDevConn", "scanning", "readingInfo", "NoDevConn",
                       "DevConn",      "scanning",  "scanning", "scanning"}
        << QStringList{logged("FwDownloaded"), logged("NoDevConn"), logged("readingInfo"),
                       logged("NoDevConn"),    logged("DevConn"),   logged("scanning")};
    QTest::newRow("every non-repeating name is logged each time")
        << QStringList{"FwDownloading",     "FwDownloading",     "FwDownloaded", "FwUploading",
                       "FwUploadedDiffers", "FwUploadedMatches", "DevConn",      "DevConn"}
        << QStringList{logged("FwDownloading"),     logged("FwDownloading"),
                       logged("FwDownloaded"),      logged("FwUploading"),
                       logged("FwUploadedDiffers"), logged("FwUploadedMatches"),
                       logged("DevConn"),           logged("DevConn")};
    QTest::newRow("verification between polls")
        << QStringList{"DevConn",           "scanning", "FwUploading",
                       "FwUploadedMatches", "scanning", "scanning"}
        << QStringList{logged("DevConn"), logged("scanning"), logged("FwUploading"),
                       logged("FwUploadedMatches"), logged("scanning")};
    // The four names in the middle leave the memory at NoDevConn, so the later NoDevConn and
    // scanning still count as repeats and stay silent.
    QTest::newRow("signals outside the table neither log nor reset")
        << QStringList{"readingInfo", "NoDevConn",  "A0_entered", "DeviceError",
                       "A7_entered",  "A4_entered", "NoDevConn",  "scanning"}
        << QStringList{logged("readingInfo"), logged("NoDevConn")};
}

void TestSM_A_DebugOutput::repeating_names_are_logged_once_per_stretch() {
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, expected);
    SM_A worker("a.dfu", "a.bin", "up.bin");
    // Set up before the connections are made, so that the Info line about them is captured too.
    LogCapture log;
    worker.enable_debug_output();
    QCOMPARE(log.lines(), QStringList({"Info: SM_A: Adding connections to show debug output (state "
                                       "transitions)"}));
    // Drops the Info line, leaving only what the emitted signals log.
    log.clear();
    for (const QString& name : emitted) {
        emit_by_name(worker, name);
    }
    QCOMPARE(log.lines(), expected);
}

// With a memory per worker, the second worker's NoDevConn would be logged and the first worker's
// last one dropped, as its own previous name was scanning. The shared memory gives the opposite:
// scanning silences the second worker, and readingInfo frees the first.
void TestSM_A_DebugOutput::memory_is_shared_by_all_workers() {
    SM_A first("a.dfu", "a.bin", "up.bin");
    SM_A second("b.dfu", "b.bin", "up.bin");
    first.enable_debug_output();
    second.enable_debug_output();
    LogCapture log;
    emit first.sig_DevConn();
    emit first.sig_scanning();
    emit second.sig_NoDevConn();
    emit second.sig_readingInfo();
    emit first.sig_NoDevConn();
    QCOMPARE(log.lines(), QStringList({logged("DevConn"), logged("scanning"), logged("readingInfo"),
                                       logged("NoDevConn")}));
}

void TestSM_A_DebugOutput::loggers_run_in_the_emitting_thread() {
    SM_A worker("a.dfu", "a.bin", "up.bin");
    worker.enable_debug_output();
    LogCapture log;
    // Starts at -1 so that a thread that never got to the count cannot be mistaken for one that
    // found no lines.
    int logged_before_emit_returned = -1;
    std::thread emitter([&] {
        emit worker.sig_FwUploading();
        // Counted inside the emitting thread right after the emission: a queued connection would
        // still give 0 here.
        logged_before_emit_returned = log.lines().size();
    });
    // After the join the main thread can read the count without a lock.
    emitter.join();
    // Direct: logged at the emission, although this thread has no event loop.
    QCOMPARE(logged_before_emit_returned, 1);
    QCOMPARE(log.lines(), QStringList({logged("FwUploading")}));
}

QTEST_GUILESS_MAIN(TestSM_A_DebugOutput)
#include "test_sm_a_debug_output.moc"
