#include "once_shown.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

// The deferred part of start-up must run exactly once, however the window's paints and the
// fallback fall: a second run would start the machines twice, an empty one would throw.
class TestOnceShown : public QObject {
    Q_OBJECT

private slots:
    void runs_once_after_the_first_paint_data();
    void runs_once_after_the_first_paint();
    void runs_after_the_fallback_when_never_painted();
};

void TestOnceShown::runs_once_after_the_first_paint_data() {
    QTest::addColumn<int>("paints");
    QTest::addColumn<int>("fallback_ms");
    QTest::newRow("one paint") << 1 << 1000;
    QTest::newRow("paints before the job runs") << 3 << 1000;
    QTest::newRow("paints and the fallback at once") << 3 << 0;
}

void TestOnceShown::runs_once_after_the_first_paint() {
    QFETCH(int, paints);
    QFETCH(int, fallback_ms);
    QWidget window;
    int runs = 0;
    once_shown(
        &window, [&runs] { ++runs; }, fallback_ms);
    // Paints delivered one after another, before the event loop gets to the job, as an
    // expose and an update can come.
    const auto paint = [&window] {
        QPaintEvent event(QRect(0, 0, 10, 10));
        QCoreApplication::sendEvent(&window, &event);
    };
    for (int i = 0; i < paints; ++i) {
        paint();
    }
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    // Further paints and the fallback's time change nothing.
    paint();
    QTest::qWait(fallback_ms + 50);
    QCOMPARE(runs, 1);
}

void TestOnceShown::runs_after_the_fallback_when_never_painted() {
    QWidget window;
    int runs = 0;
    once_shown(
        &window, [&runs] { ++runs; }, 20);
    QTRY_COMPARE(runs, 1);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

QTEST_MAIN(TestOnceShown)
#include "test_once_shown.moc"
