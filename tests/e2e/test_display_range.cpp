// The harness's X servers keep to the displays that VELANTO_TEST_DISPLAYS names, so the
// suite stays clear of other work on a shared machine: a taken number is passed over, a start
// that finds the whole range taken waits for a number to come free, and one that waits in
// vain starts nothing.

#include "app_under_test.h"

#include <QFile>
#include <QSemaphore>
#include <QtTest>
#include <memory>
#include <thread>

namespace {

// A program that stays up on the display until the harness ends it.
std::unique_ptr<AppUnderTest> start_on(const QString& displays) {
    const QByteArray given = qgetenv(AppUnderTest::test_displays_variable);
    qputenv(AppUnderTest::test_displays_variable, displays.toLatin1());
    auto app = std::make_unique<AppUnderTest>("/bin/sleep", QStringList{"120"},
                                              QProcessEnvironment::systemEnvironment());
    qputenv(AppUnderTest::test_displays_variable, given);
    return app;
}

bool display_in_use(int number) {
    return QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number));
}

// Released once the harness says that it waits for a display; the messages go on to the
// test's output as ever.
QSemaphore waiting_for_a_display;
QtMessageHandler previous_handler = nullptr;

void note_the_wait(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("is taken; waiting up to")) {
        waiting_for_a_display.release();
    }
    previous_handler(type, context, message);
}

} // namespace

class TestDisplayRange : public QObject {
    Q_OBJECT

private slots:
    void range_is_read_data() {
        QTest::addColumn<QString>("range_text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("range") << "200-299" << true << 200 << 299;
        QTest::newRow("one display") << "250" << true << 250 << 250;
        QTest::newRow("blanks around it") << " 200-209 " << true << 200 << 209;
        QTest::newRow("backwards") << "299-200" << false << 0 << 0;
        QTest::newRow("open end") << "200-" << false << 0 << 0;
        QTest::newRow("display name") << ":200" << false << 0 << 0;
        QTest::newRow("beyond X's numbers") << "60000-60010" << false << 0 << 0;
        QTest::newRow("words") << "high" << false << 0 << 0;
    }

    void range_is_read() {
        QFETCH(QString, range_text);
        QFETCH(bool, valid);
        QFETCH(int, first);
        QFETCH(int, last);
        const AppUnderTest::TestDisplays range = AppUnderTest::test_displays(range_text);
        QCOMPARE(range.valid, valid);
        if (valid) {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }

    void servers_keep_to_the_range() {
        // Two neighbouring numbers that nothing on this machine uses now, within the range
        // the suite was given, if any.
        AppUnderTest::TestDisplays allowed =
            AppUnderTest::test_displays(qEnvironmentVariable(AppUnderTest::test_displays_variable));
        if (!allowed.valid) {
            allowed = {true, 700, 899};
        }
        int first = allowed.first;
        while (first < allowed.last && (display_in_use(first) || display_in_use(first + 1))) {
            ++first;
        }
        QVERIFY2(first < allowed.last, "no two free displays next to each other");
        const QString pair = QString("%1-%2").arg(first).arg(first + 1);

        auto one = start_on(QString::number(first));
        QVERIFY(one->started());
        QCOMPARE(one->display(), QString(":%1").arg(first));

        // The first number is taken now: the next server passes it over.
        const auto two = start_on(pair);
        QVERIFY(two->started());
        QCOMPARE(two->display(), QString(":%1").arg(first + 1));

        // Nothing is left in the range: a start waits, and once the first server has ended
        // it takes that number.
        waiting_for_a_display.acquire(waiting_for_a_display.available());
        previous_handler = qInstallMessageHandler(note_the_wait);
        bool three_started = false;
        QString three_display;
        std::thread three([&] {
            const auto app = start_on(pair);
            three_started = app->started();
            three_display = app->display();
        });
        const bool waited = waiting_for_a_display.tryAcquire(1, 60000);
        one.reset();
        three.join();
        qInstallMessageHandler(previous_handler);
        QVERIFY2(waited, "the start did not wait for a display");
        QVERIFY(three_started);
        QCOMPARE(three_display, QString(":%1").arg(first));

        // Taken again, and none comes free within the wait: no server, no program.
        const auto four = start_on(QString::number(first));
        QVERIFY(four->started());
        const int saved_wait_ms = AppUnderTest::display_wait_ms;
        AppUnderTest::display_wait_ms = 300;
        const auto five = start_on(pair);
        AppUnderTest::display_wait_ms = saved_wait_ms;
        QVERIFY(!five->started());
        QVERIFY(five->display().isEmpty());

        const auto invalid = start_on("somewhere");
        QVERIFY(!invalid->started());
    }
};

QTEST_GUILESS_MAIN(TestDisplayRange)
#include "test_display_range.moc"
