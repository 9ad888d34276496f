/*
 * Streams a Platform value and a string into qInfo() and compares the captured log with the line
 * expected for each table row.
 */
#include "log_capture.h"
#include "platform.h"

#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void log_text_data();
    void log_text();
};

void TestPlatform::log_text_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("line");
    QTest::newRow("Linux") << 0 << "Linux \"q\"";
    QTest::newRow("macOS") << 1 << "macOS \"q\"";
    QTest::newRow("windows") << 2 << "windows \"q\"";
    QTest::newRow("unknown") << 3 << "unknown \"q\"";
    // The platform's text is empty here, so the line begins with the blank that separates it from
    // the quoted string.
    QTest::newRow("outside the enumeration") << 7 << " \"q\"";
}

// Written without quotes; the string after it is quoted again.
void TestPlatform::log_text() {
    QFETCH(int, platform);
    QFETCH(QString, line);
    LogCapture log;
    qInfo() << static_cast<support_misc::Platform>(platform) << QString("q");
    QCOMPARE(log.messages(), QStringList{line});
}

QTEST_APPLESS_MAIN(TestPlatform)
#include "test_platform.moc"
