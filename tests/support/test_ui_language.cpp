#include "log_capture.h"
#include "ui_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtTest>

// Which language the tool speaks for the desktop's preferences, and the translations it then
// puts in place.
class TestUiLanguage : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each table row, so a language installed by one does not leak into
    // the next.
    void cleanup() { support::install_translations("en"); }

    void first_language_spoken_wins_data();
    void first_language_spoken_wins();
    void translations_follow_the_language_installed();
    void qt_dialog_words_come_from_the_system_data();
    void qt_dialog_words_come_from_the_system();
    void parser_words_are_the_tools_own_data();
    void parser_words_are_the_tools_own();
    void language_without_a_translation_stays_english();
};

void TestUiLanguage::first_language_spoken_wins_data() {
    // What QLocale::uiLanguages() gives on Linux: LANGUAGE's list, else one of LC_ALL,
    // LC_MESSAGES and LANG, each followed by Qt's own variants.
    QTest::addColumn<QStringList>("ui_languages");
    QTest::addColumn<QString>("language");
    QTest::newRow("nothing set") << QStringList{"C"} << "en";
    QTest::newRow("empty list") << QStringList{} << "en";
    QTest::newRow("German") << QStringList{"de-DE", "de", "de-Latn-DE"} << "de";
    // Neither entry is plain "de"; the region and the script do not keep German from being found.
    QTest::newRow("Austrian German") << QStringList{"de-AT", "de-Latn-AT"} << "de";
    QTest::newRow("Swiss French") << QStringList{"fr-CH", "fr-Latn-CH"} << "fr";
    QTest::newRow("British English") << QStringList{"en-GB", "en-Latn-GB"} << "en";
    QTest::newRow("Spanish only") << QStringList{"es-ES", "es"} << "en";
    // Spanish has no translation and is passed over without ending the search, so the next entry
    // decides.
    QTest::newRow("Spanish, then French") << QStringList{"es", "fr", "fr-FR"} << "fr";
    // English takes its turn in the list like the others and is not just the fallback: "en-US"
    // wins before "de" is reached.
    QTest::newRow("English before German") << QStringList{"en-US", "de"} << "en";
    QTest::newRow("French before German") << QStringList{"fr-FR", "de-DE"} << "fr";
}

void TestUiLanguage::first_language_spoken_wins() {
    QFETCH(QStringList, ui_languages);
    QFETCH(QString, language);
    QCOMPARE(support::choose_ui_language(ui_languages), language);
}

void TestUiLanguage::translations_follow_the_language_installed() {
    const auto title = [] {
        return QCoreApplication::translate("Startup", "Velanto Firmware Upgrade Tool");
    };
    const auto qt_usage = [] {
        return QCoreApplication::translate("QCommandLineParser", "Usage: %1");
    };
    QCOMPARE(support::ui_language(), QString("en"));
    QCOMPARE(title(), QString("Velanto Firmware Upgrade Tool"));

    QVERIFY(support::install_translations("de"));
    QCOMPARE(support::ui_language(), QString("de"));
    QCOMPARE(title(), QString("Velanto-Firmware-Aktualisierung"));
    QCOMPARE(qt_usage(), QString("Aufruf: %1")); // Qt's own texts come along

    // Another language replaces the first, it does not stack on it.
    QVERIFY(support::install_translations("fr"));
    QCOMPARE(title(), QString("Velanto – Mise à jour du micrologiciel"));
    QCOMPARE(qt_usage(), QString("Utilisation\u00a0: %1"));

    QVERIFY(support::install_translations("en"));
    QCOMPARE(support::ui_language(), QString("en"));
    QCOMPARE(title(), QString("Velanto Firmware Upgrade Tool"));
    QCOMPARE(qt_usage(), QString("Usage: %1"));
}

void TestUiLanguage::qt_dialog_words_come_from_the_system_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German") << "de"
                            << "Abbrechen";
    QTest::newRow("French") << "fr"
                            << "Annuler";
}

// A dialog button's word is Qt's alone: the tool carries none of them, and finds them in the
// system's Qt translations (Debian's qttranslations5-l10n, which the suite's machine has).
void TestUiLanguage::qt_dialog_words_come_from_the_system() {
    QFETCH(QString, language);
    QFETCH(QString, cancel);
    QVERIFY2(QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_" +
                           language + ".qm"),
             "Qt's own translations are not installed (qttranslations5-l10n)");
    QVERIFY(support::install_translations(language));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    QVERIFY(QDir(":/resources/translations").entryList({"qtbase_*"}).isEmpty());
}

void TestUiLanguage::parser_words_are_the_tools_own_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

// The words of Qt's command-line parser, which --help and the parser's complaints show, are
// in the tool's own translations: without Qt's, they still read in the language.
void TestUiLanguage::parser_words_are_the_tools_own() {
    QFETCH(QString, language);
    QTranslator own;
    QVERIFY(own.load("velanto_" + language, ":/resources/translations"));
    for (const char* source :
         {"Usage: %1", "[options]", "Options:", "Arguments:", "Unknown option '%1'.",
          "Unknown options: %1.", "Missing value after '%1'.", "Unexpected value after '%1'."}) {
        QVERIFY2(!own.translate("QCommandLineParser", source).isEmpty(), source);
    }
    QCOMPARE(own.translate("QCommandLineParser", "Usage: %1"),
             language == "de" ? QString("Aufruf: %1") : QString("Utilisation\u00a0: %1"));
}

void TestUiLanguage::language_without_a_translation_stays_english() {
    // Starting from German shows that the failed switch below also drops the old translation.
    QVERIFY(support::install_translations("de"));
    LogCapture messages;
    QVERIFY(!support::install_translations("xx"));
    QCOMPARE(support::ui_language(), QString("en"));
    QCOMPARE(QCoreApplication::translate("Startup", "Velanto Firmware Upgrade Tool"),
             QString("Velanto Firmware Upgrade Tool"));
    QCOMPARE(
        messages.lines(),
        QStringList(
            {R"(Warning: No translation for the language "xx" in ":/resources/translations")"}));
}

QTEST_GUILESS_MAIN(TestUiLanguage)
#include "test_ui_language.moc"
