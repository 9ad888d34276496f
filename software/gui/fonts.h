#pragma once

#include <QString>

// The application's own type family, registered from the resources and made the default.
namespace support {

// The family of the regular font file once setup_fonts has run; empty if it was refused.
extern QString velanto_font_name;

// Registers one font file; its first family name, or an empty text (after a warning).
QString load_font(QString path);

// Registers the regular and the bold file on the first call only; velanto_font_name.
QString load_velanto_fonts();

// Lets a thread read fontconfig's configuration and caches (some milliseconds) while the
// caller goes on, for example while the QApplication is made. Calls no Qt code; does nothing
// where Qt does not use fontconfig, or once the fonts are being registered.
void start_font_config_in_background();

// Waits for the thread that start_font_config_in_background started, if one runs: before a
// fork, which must find no thread of the program's own running.
void finish_font_config();

// Lets a thread register the two font files and read Qt's list of the system's fonts while
// the caller goes on, for example while the window is made and mapped; fontconfig's set-up is
// waited for first, or done in that thread. load_velanto_fonts waits for the registration and
// writes its warnings; the thread logs nothing. Needs the QGuiApplication; does nothing where
// Qt does not use fontconfig.
void register_fonts_in_background();

// Loads the fonts and makes the regular family the default font at 11 points.
void setup_fonts();

// The family at 11 points as the default font; an empty family changes nothing.
void set_default_font(QString family);

} // namespace support
