/*
 * Exercises a progress bar that fills in two ways: by a timed run, begun with startAutoProgress()
 * and advanced by increase() from the elapsed time, and by percentages handed to showProgress(). A
 * timed run either reaches the maximum and emits finished once, or stops silently at a ceiling so
 * that reports can take over from there. showFailure() keeps the fill and changes the style, which
 * the next start or clearFailure() undoes. Each case builds its own bar and reads its timer,
 * durationMs and steps directly; several wait in real time.
 */
#include "progress_bar.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <limits>

// QtTest runs the private slots in the order declared. A slot whose name ends in _data is no test
// itself: it fills the table from which the slot of the same name runs once per row.
class TestProgressBar : public QObject {
    Q_OBJECT

private slots:
    void starts_idle_with_its_style();
    void duration_and_interval_data();
    void duration_and_interval();
    void a_text_only_start_keeps_the_last_duration();
    void restart_begins_again_from_the_minimum();
    void value_follows_the_elapsed_time();
    void increase_before_any_start_does_nothing();
    void short_run_ends_full_with_one_finished();
    void stopping_from_outside_keeps_the_value();
    void reported_progress_replaces_the_timed_run();
    void timed_run_waits_for_the_transfer_at_its_ceiling();
    void hand_over_never_goes_back_data();
    void hand_over_never_goes_back();
    void failure_is_red_where_the_bar_stood();
};

void TestProgressBar::starts_idle_with_its_style() {
    ProgressBar bar;
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 100);
    QCOMPARE(bar.durationMs, 10000);
    QCOMPARE(bar.minIntervalMs, 50);
    QVERIFY(!bar.timer->isActive());
    // As a child of the bar the timer is deleted with it.
    QCOMPARE(bar.timer->parent(), &bar);
    // Length and both ends stand in for the full text, so an intended change of the style sheet
    // has to be followed here, the count included.
    QCOMPARE(bar.styleSheet().size(), 181);
    QVERIFY(bar.styleSheet().startsWith("\nQProgressBar {\n    border: 2px solid grey;\n"));
    QVERIFY(bar.styleSheet().endsWith("    width: 5px;\n}\n"));
}

void TestProgressBar::duration_and_interval_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("intervalMs");

    // The interval is the duration divided by the steps: 60000 / 100 = 600.
    QTest::newRow("upgrade, one minute") << 60.0 << 60000 << 600;
    QTest::newRow("verify, half a second: 5 ms raised to 50") << 0.5 << 500 << 50;
    QTest::newRow("tiny, at least 1 ms") << 0.0001 << 1 << 50;
    QTest::newRow("zero") << 0.0 << 1 << 50;
    // Both conversions cut off: 7.9999 s gives 7999 ms, and 7999 / 100 gives 79 ms, not 80.
    QTest::newRow("truncated, not rounded") << 7.9999 << 7999 << 79;
    // A negative duration or NaN leaves the 10000 ms of a fresh bar in place. Zero counts as a
    // duration and is raised to 1 ms.
    QTest::newRow("negative keeps the default") << -1.0 << 10000 << 100;
    QTest::newRow("not a number keeps the default")
        << std::numeric_limits<double>::quiet_NaN() << 10000 << 100;
}

void TestProgressBar::duration_and_interval() {
    QFETCH(double, duration);
    QFETCH(int, durationMs);
    QFETCH(int, intervalMs);
    ProgressBar bar;
    bar.startAutoProgress("Upgrading firmware", duration);
    QCOMPARE(bar.durationMs, durationMs);
    QCOMPARE(bar.steps, 100);
    QCOMPARE(bar.timer->interval(), intervalMs);
    QVERIFY(bar.timer->isActive());
    QVERIFY(!bar.timer->isSingleShot());
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.value(), 0);
    QCOMPARE(bar.format(), QString("Upgrading firmware"));
}

void TestProgressBar::a_text_only_start_keeps_the_last_duration() {
    ProgressBar bar;
    bar.startAutoProgress("first");
    QCOMPARE(bar.durationMs, 10000); // no duration yet: the default ten seconds
    bar.startAutoProgress("second", 2.0);
    bar.startAutoProgress("third");
    QCOMPARE(bar.durationMs, 2000);
    QCOMPARE(bar.format(), QString("third"));
    bar.setFormat("kept");
    // Ten steps over the 2000 ms kept from the second start give a tick every 200 ms.
    bar.setRange(0, 10);
    bar.startAutoProgress();
    QCOMPARE(bar.format(), QString("kept"));
    QCOMPARE(bar.steps, 10);
    QCOMPARE(bar.timer->interval(), 200);
}

void TestProgressBar::restart_begins_again_from_the_minimum() {
    ProgressBar bar;
    bar.setRange(20, 20); // an empty range still counts one step
    // Maximum minus minimum is 0 here; counted as one step it keeps the division defined: 1000 / 1
    // = 1000 ms.
    bar.startAutoProgress("a", 1.0);
    QCOMPARE(bar.steps, 1);
    QCOMPARE(bar.timer->interval(), 1000);

    bar.setRange(0, 100);
    bar.startAutoProgress("a", 60.0);
    bar.setValue(70);
    bar.startAutoProgress("b", 60.0);
    QCOMPARE(bar.value(), 0);
    QCOMPARE(bar.format(), QString("b"));
    QVERIFY(bar.timer->isActive());
}

void TestProgressBar::value_follows_the_elapsed_time() {
    ProgressBar bar;
    QSignalSpy finished(&bar, &ProgressBar::finished);
    bar.startAutoProgress("run", 60.0);
    bar.timer->stop(); // steps are driven by hand below
    QTest::qWait(20);
    bar.increase();
    QCOMPARE(bar.value(), 0); // 20 ms of 60 s is not yet one step
    QVERIFY(finished.isEmpty());

    // increase() reads durationMs afresh while the run's clock goes on: about 20 + 50 = 70 ms of
    // 100 have then passed, so the value stands near 70.
    bar.durationMs = 100; // the same run, now one step per millisecond
    QTest::qWait(50);
    bar.increase();
    QVERIFY2(bar.value() >= 50 && bar.value() < 100, qPrintable(QString::number(bar.value())));
    QVERIFY(finished.isEmpty());
}

void TestProgressBar::increase_before_any_start_does_nothing() {
    ProgressBar bar;
    QSignalSpy finished(&bar, &ProgressBar::finished);
    bar.increase();
    QCOMPARE(bar.value(), -1); // QProgressBar's "no value yet"
    QVERIFY(finished.isEmpty());
}

void TestProgressBar::short_run_ends_full_with_one_finished() {
    ProgressBar bar;
    QSignalSpy finished(&bar, &ProgressBar::finished);
    QElapsedTimer clock;
    clock.start();
    // 200 / 100 = 2 ms is raised to 50 ms, so the bar fills in jumps of about 25; the elapsed
    // time, not the number of ticks, decides the end.
    bar.startAutoProgress("Uploading & verifying", 0.2);
    QVERIFY(finished.wait(5000));
    QVERIFY(clock.elapsed() >= 200);
    QCOMPARE(bar.value(), 100);
    QVERIFY(!bar.timer->isActive());
    QTest::qWait(150); // three more intervals: nothing further
    QCOMPARE(finished.count(), 1);
    QCOMPARE(bar.value(), 100);
}

void TestProgressBar::stopping_from_outside_keeps_the_value() {
    ProgressBar bar;
    QSignalSpy finished(&bar, &ProgressBar::finished);
    bar.startAutoProgress("run", 0.3);
    // Two ticks of 50 ms fit into 120 ms of the 300, so the value stands near 33, away from both
    // ends.
    QTest::qWait(120);
    bar.timer->stop();
    const int value = bar.value();
    QVERIFY(value > 0 && value < 100);
    // Longer than the rest of the run: a timer still ticking would reach the maximum and emit
    // finished.
    QTest::qWait(300);
    QCOMPARE(bar.value(), value);
    QVERIFY(finished.isEmpty());
}

void TestProgressBar::reported_progress_replaces_the_timed_run() {
    ProgressBar bar;
    const QString style = bar.styleSheet();
    bar.startAutoProgress("Upgrading firmware", 60.0);
    // A report has to stop the timer, or the next tick would set the value from the elapsed time
    // again.
    bar.showProgress("Erasing %p%", 45);
    QVERIFY(!bar.timer->isActive());
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.text(), QString("Erasing 45%"));
    bar.showProgress("Writing %p%", 70);
    QCOMPARE(bar.text(), QString("Writing 70%"));
    QCOMPARE(bar.value(), 70);
    bar.showProgress("Writing %p%", 130); // kept inside the range
    QCOMPARE(bar.value(), 100);
    QCOMPARE(bar.styleSheet(), style);
    QVERIFY(!bar.showsFailure());
}

void TestProgressBar::timed_run_waits_for_the_transfer_at_its_ceiling() {
    ProgressBar bar;
    QSignalSpy finished(&bar, &ProgressBar::finished);
    // The third argument is the ceiling at which the timed run stops, leaving the other 95 to
    // reported progress.
    bar.startAutoProgress("Uploading & verifying", 0.2, 5);
    QTest::qWait(400); // twice the run's duration
    QCOMPARE(bar.value(), 5);
    QVERIFY(!bar.timer->isActive());
    QVERIFY(finished.isEmpty()); // it has not ended: the transfer has the rest
    // A run without a ceiling that follows runs to its end as before.
    bar.startAutoProgress("run", 0.1);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(bar.value(), 100);
}

void TestProgressBar::hand_over_never_goes_back_data() {
    QTest::addColumn<int>("timed"); // where the timed run stands at the first report
    // "phase percent": e for erasing (first half of the rest), w for writing (second half),
    // r for reading (all of it).
    QTest::addColumn<QStringList>("reports");
    // The value after each report: the start plus the reported share of the rest up to 100, cut to
    // a whole number. From 5, "e 50" is a quarter of 95, and 5 + 23.75 gives 28; "w 50" is three
    // quarters, and 5 + 71.25 gives 76.
    QTest::addColumn<QList<int>>("fills");
    QTest::addColumn<QString>("text"); // after the last report

    QTest::newRow("download from the ceiling")
        << 5 << QStringList{"e 0", "e 50", "e 100", "w 0", "w 50", "w 100"}
        << QList<int>{5, 28, 52, 52, 76, 100} << "Writing 100%";
    QTest::newRow("verification from the ceiling")
        << 5 << QStringList{"r 0", "r 16", "r 100"} << QList<int>{5, 20, 100} << "Verifying 100%";
    // A timed run that ran to its end (no ceiling) stays full: the fill does not go back.
    QTest::newRow("verification after a full timed run")
        << 100 << QStringList{"r 16", "r 50"} << QList<int>{100, 100} << "Verifying 50%";
    QTest::newRow("reports out of order")
        << 0 << QStringList{"r 40", "r 30", "r 60"} << QList<int>{40, 40, 60} << "Verifying 60%";
}

void TestProgressBar::hand_over_never_goes_back() {
    QFETCH(int, timed);
    QFETCH(QStringList, reports);
    QFETCH(QList<int>, fills);
    QFETCH(QString, text);
    ProgressBar bar;
    bar.startAutoProgress("Upgrading firmware", 60.0, timed);
    bar.setValue(timed); // the timed run stands here when the transfer first reports
    QList<int> seen;
    for (const QString& report : reports) {
        const QString phase = report.section(' ', 0, 0);
        const int percent = report.section(' ', 1).toInt();
        if (phase == "e") {
            // The last two arguments bound the part of the rest that this phase fills; left out,
            // as for verifying, the phase fills all of it.
            bar.showProgress("Erasing %p%", percent, 0.0, 0.5);
        } else if (phase == "w") {
            bar.showProgress("Writing %p%", percent, 0.5, 1.0);
        } else {
            bar.showProgress("Verifying %p%", percent);
        }
        seen << bar.value();
    }
    QCOMPARE(seen, fills);
    // The text shows the phase's own percentage, not the fill: after a full timed run it says 50%
    // at value 100.
    QCOMPARE(bar.text(), text);
    QVERIFY(!bar.timer->isActive());
}

void TestProgressBar::failure_is_red_where_the_bar_stood() {
    ProgressBar bar;
    const QString style = bar.styleSheet();
    bar.startAutoProgress("Upgrading firmware", 60.0);
    bar.showProgress("Writing %p%", 40);
    bar.showFailure("Writing failed");
    QVERIFY(bar.showsFailure());
    QVERIFY(!bar.timer->isActive());
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.value(), 40); // not a full bar
    QCOMPARE(bar.text(), QString("Writing failed"));
    QVERIFY(bar.styleSheet() != style);
    QVERIFY(bar.styleSheet().contains("QProgressBar::chunk"));

    // A new run looks normal again.
    bar.startAutoProgress("Uploading & verifying", 0.5);
    QVERIFY(!bar.showsFailure());
    QCOMPARE(bar.styleSheet(), style);

    bar.showFailure("Writing failed");
    // Unlike a new start, clearFailure() hides the bar.
    bar.clearFailure();
    QVERIFY(!bar.showsFailure());
    QVERIFY(bar.isHidden());
    QCOMPARE(bar.value(), bar.minimum());
    QCOMPARE(bar.styleSheet(), style);
}

QTEST_MAIN(TestProgressBar)
#include "test_progress_bar.moc"
