#pragma once

#include <QString>
#include <functional>

// The application's own type family, registered from the resources and made the default.
namespace support {

// The family of the regular font file once setup_fonts has run; empty if it was refused.
extern QString velanto_font_name;

// Registers one font file; its first family name, or an empty text (after a warning).
QString load_font(QString path);

// Registers the regular and the bold file on the first call only; velanto_font_name.
QString load_velanto_fonts();

// Lets a thread set up fontconfig (its configuration and caches, some milliseconds), register
// the two font files and read Qt's list of the system's fonts, while the caller goes on, for
// example while the window is made and mapped; load_velanto_fonts waits for it and writes its
// warnings (the thread logs nothing). No thread of the program's own may run at a fork (the
// child could inherit a lock held by it): may_fork, code that may fork and then wait for the
// child, runs first on the caller's thread, and the thread starts in the parent right after
// such a fork, to work while the parent waits; or once may_fork returns, when it did not
// fork. Needs the QGuiApplication; without fontconfig nothing is started.
void set_up_fonts_in_background_around(const std::function<void()>& may_fork);

// Waits for the thread that set_up_fonts_in_background_around started, if it runs: before
// the process ends, so that the thread never meets Qt's state torn down (std::exit in the
// middle of the start-up, or a stop before the first expose).
void wait_for_fonts_in_background();

// Loads the fonts and makes the regular family the default font at 11 points.
void setup_fonts();

// The family at 11 points as the default font; an empty family changes nothing.
void set_default_font(QString family);

} // namespace support
