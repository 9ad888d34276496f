#include "ui_language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace support {

namespace {

QString installed_language = "en";

// The tool's .qm files, compiled into the resources.
const QString translation_dir = ":/resources/translations";

// Qt's words that the programs show: those of the command-line parser, in --help and in its
// complaints about the command line. Qt's own translations (qtbase_*.qm, Debian's
// qttranslations5-l10n) are loaded from the system where they are installed; the tool's
// translations carry these words as well (lupdate finds them here), so that --help and the
// parser's messages stay whole in German and French without them, and read the same with.
[[maybe_unused]] const char* const qt_words_the_tool_shows[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

// The translators in place; a new language replaces them.
QTranslator* own_translator = nullptr;
QTranslator* qt_translator = nullptr;

void remove(QTranslator*& translator) {
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
}

} // namespace

QString choose_ui_language(const QStringList& ui_languages) {
    for (const QString& name : ui_languages) {
        switch (QLocale(name).language()) {
        case QLocale::German:
            return "de";
        case QLocale::French:
            return "fr";
        case QLocale::English:
            return "en";
        default:
            break; // "C", or a language the tool does not speak: the next preference
        }
    }
    return "en";
}

QString desktop_ui_language() {
    return choose_ui_language(QLocale::system().uiLanguages());
}

bool install_translations(const QString& language) {
    remove(own_translator);
    remove(qt_translator);
    installed_language = "en";
    if (language == "en") {
        return true;
    }
    auto* own = new QTranslator();
    if (!own->load("velanto_" + language, translation_dir)) {
        qWarning() << "No translation for the language" << language << "in" << translation_dir;
        delete own;
        return false;
    }
    // Qt's texts are a help, not a need: without them the words of Qt's dialogs stay English.
    auto* qt = new QTranslator();
    if (qt->load("qtbase_" + language, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        qt_translator = qt;
        QCoreApplication::installTranslator(qt_translator);
    } else {
        delete qt;
    }
    // Installed last, so asked first.
    own_translator = own;
    QCoreApplication::installTranslator(own_translator);
    installed_language = language;
    return true;
}

QString ui_language() {
    return installed_language;
}

} // namespace support
