// The harness's X servers keep to the displays that VELANTO_TEST_DISPLAYS names, so the
// suite stays clear of other work on a shared machine: a taken number is passed over, and a
// range with no free number starts nothing.

#include "app_under_test.h"

#include <QFile>
#include <QtTest>
#include <memory>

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

        const auto one = start_on(QString::number(first));
        QVERIFY(one->started());
        QCOMPARE(one->display(), QString(":%1").arg(first));

        // The first number is taken now: the next server passes it over.
        const auto two = start_on(pair);
        QVERIFY(two->started());
        QCOMPARE(two->display(), QString(":%1").arg(first + 1));

        // Nothing is left in the range: no server, no program.
        const auto three = start_on(pair);
        QVERIFY(!three->started());
        QVERIFY(three->display().isEmpty());

        const auto invalid = start_on("somewhere");
        QVERIFY(!invalid->started());
    }
};

QTEST_GUILESS_MAIN(TestDisplayRange)
#include "test_display_range.moc"
