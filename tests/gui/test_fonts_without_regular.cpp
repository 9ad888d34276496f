// Built with a resource set that holds only the bold font file: the regular one is missing.
#include "fonts.h"
#include "log_capture.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

class TestFontsWithoutRegular : public QObject {
    Q_OBJECT

private slots:
    void missing_regular_file_keeps_the_platform_font();
};

void TestFontsWithoutRegular::missing_regular_file_keeps_the_platform_font() {
    QVERIFY(!QFile::exists(":resources/VelantoSans-Regular.otf"));
    QVERIFY(QFile::exists(":resources/VelantoSans-Bold.otf"));
    const QFont platform = QApplication::font();
    LogCapture messages;
    support::setup_fonts();
    QCOMPARE(
        messages.lines(),
        QStringList({"Warning: Unable to load font from  \":resources/VelantoSans-Regular.otf\"",
                     "Warning: Unable to load/set the Velanto font as default"}));
    QVERIFY(support::velanto_font_name.isEmpty());
    QCOMPARE(QApplication::font(), platform);

    // Nothing is tried again on a second set-up.
    messages.clear();
    support::setup_fonts();
    QCOMPARE(messages.lines(),
             QStringList({"Warning: Unable to load/set the Velanto font as default"}));
}

QTEST_MAIN(TestFontsWithoutRegular)
#include "test_fonts_without_regular.moc"
