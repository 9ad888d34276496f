/*
 * Checks the font set-up against the font files in the resources: which family becomes the
 * application default, that later loads register nothing more, and that a file which is no font is
 * refused. The tests share one process, and with it support::velanto_font_name, Qt's font database
 * and the default font. Qt Test runs them in the order of their declaration, which matters: the
 * first must find that name still empty, the later ones need it filled.
 */
#include "fonts.h"
#include "log_capture.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QtTest>

namespace {

const char* const regular_file = ":resources/VelantoSans-Regular.otf";
const char* const bold_file = ":resources/VelantoSans-Bold.otf";

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void setup_makes_the_regular_family_the_default();
    void later_loads_register_nothing();
    void load_font_refuses_a_file_that_is_not_a_font();
    void set_default_font();
};

void TestFonts::setup_makes_the_regular_family_the_default() {
    // Read straight from the file, without the font database.
    const QString family = QRawFont(bytes_of(regular_file), 11).familyName();
    QVERIFY(!family.isEmpty());
    QVERIFY(support::velanto_font_name.isEmpty());

    LogCapture messages;
    support::setup_fonts();
    QCOMPARE(support::velanto_font_name, family);
    // The exact list also shows that neither font file raised a warning.
    QCOMPARE(messages.lines(),
             QStringList({QString("Info: Load/set default font: \"%1\"").arg(family)}));
    const QFont font = QApplication::font();
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSize(), 11);
    QCOMPARE(font.weight(), int(QFont::Normal));
    QCOMPARE(font.style(), QFont::StyleNormal);

    // The bold face of the family is registered too.
    QVERIFY(QFontDatabase().styles(family).size() >= 2);
    QVERIFY(QFontDatabase().bold(family, QFontDatabase().styles(family).last()) ||
            QFontDatabase().bold(family, QFontDatabase().styles(family).first()));
}

void TestFonts::later_loads_register_nothing() {
    // Font ids count up with every registration: two calls in between would leave a gap.
    const int before = QFontDatabase::addApplicationFontFromData(bytes_of(bold_file));
    QVERIFY(before >= 0);
    LogCapture messages;
    QCOMPARE(support::load_velanto_fonts(), support::velanto_font_name);
    QVERIFY(!support::velanto_font_name.isEmpty());
    const int after = QFontDatabase::addApplicationFontFromData(bytes_of(bold_file));
    QCOMPARE(after, before + 1);
    QCOMPARE(messages.lines(), QStringList());
}

void TestFonts::load_font_refuses_a_file_that_is_not_a_font() {
    LogCapture messages;
    QCOMPARE(support::load_font(":resources/settings_GUI.json"), QString());
    QCOMPARE(messages.lines(),
             QStringList({"Warning: Unable to load font from  \":resources/settings_GUI.json\""}));
    // The bold file gives the same family name as the regular one, so both are faces of one
    // family.
    QCOMPARE(support::load_font(bold_file), support::velanto_font_name);
}

void TestFonts::set_default_font() {
    // Family and size both differ from what the set-up gives, so an unwanted change by the empty
    // name would show in either.
    QApplication::setFont(QFont("Serif", 15));
    support::set_default_font(QString());
    QCOMPARE(QApplication::font().family(), QString("Serif"));
    QCOMPARE(QApplication::font().pointSize(), 15);
    support::set_default_font(support::velanto_font_name);
    QCOMPARE(QApplication::font().family(), support::velanto_font_name);
    QCOMPARE(QApplication::font().pointSize(), 11);
}

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
