#pragma once

#include <QString>
#include <QStringList>

// The language the tool speaks to its user: German or French where the desktop asks for one
// of them, English otherwise. Log lines and machine-readable output stay English always.
namespace support {

// The first of these languages (Qt's "de-AT", "fr", "en-GB", ... in order of preference)
// that the tool speaks: "de", "fr" or "en"; "en" when none is one of them.
QString choose_ui_language(const QStringList& ui_languages);

// The desktop's choice as Qt reads it on Linux (QLocale::system().uiLanguages()): the
// colon-separated list in LANGUAGE, else the first of LC_ALL, LC_MESSAGES and LANG that is
// set. Read once per process by Qt.
QString desktop_ui_language();

// Loads the tool's texts in code (from the resources) and Qt's own (the dialogs', from the
// system's Qt translations where installed) for language into the application; English
// needs none. The tool's own carry the command-line parser's words too. Returns false,
// after a warning, when the tool's translation cannot be loaded; the tool then speaks
// English.
bool install_translations(const QString& language);

// The language install_translations put in place: "en" before and without it.
QString ui_language();

} // namespace support
