#include "fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <future>

#ifdef VELANTO_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace support {

QString velanto_font_name;

namespace {
const int default_point_size = 11;
bool fonts_loaded = false;

const char* const regular_file = ":resources/VelantoSans-Regular.otf";
const char* const bold_file = ":resources/VelantoSans-Bold.otf";

// What registering the two files gave; the warnings are written by the GUI thread.
struct Registered {
    int regular_id = -1;
    int bold_id = -1;
    QString regular_family;
};

Registered register_velanto_fonts() {
    Registered fonts;
    fonts.regular_id = QFontDatabase::addApplicationFont(regular_file);
    // Registered only so that bold text finds its face; its name is the same family.
    fonts.bold_id = QFontDatabase::addApplicationFont(bold_file);
    const QStringList families = QFontDatabase::applicationFontFamilies(fonts.regular_id);
    fonts.regular_family = families.isEmpty() ? QString() : families.first();
    return fonts;
}

Registered register_velanto_fonts_and_list_all() {
    const Registered fonts = register_velanto_fonts();
    // Registering invalidated Qt's list of the system's fonts; it is read again now, not
    // at the first text the window lays out.
    const QFontDatabase listed;
    return fonts;
}

std::future<void>& font_config_setup() {
    static std::future<void> setup;
    return setup;
}

std::future<Registered>& background_registration() {
    static std::future<Registered> registration;
    return registration;
}

// Registering a font is the first that Qt asks of fontconfig there, which then reads its
// whole configuration: a registration begun in the background is waited for, so that it is
// not done twice.
Registered registered_fonts() {
    std::future<Registered>& registration = background_registration();
    if (registration.valid()) {
        return registration.get();
    }
    finish_font_config();
    return register_velanto_fonts();
}

void warn_unless_registered(int id, const QString& path) {
    if (id < 0) {
        qWarning() << "Unable to load font from " << path;
    }
}

} // namespace

void start_font_config_in_background() {
#ifdef VELANTO_WITH_FONTCONFIG
    std::future<void>& setup = font_config_setup();
    if (!setup.valid() && !fonts_loaded && !background_registration().valid()) {
        setup = std::async(std::launch::async, [] { FcInit(); });
    }
#endif
}

void finish_font_config() {
    std::future<void>& setup = font_config_setup();
    if (setup.valid()) {
        setup.get();
    }
}

void register_fonts_in_background() {
#ifdef VELANTO_WITH_FONTCONFIG
    std::future<Registered>& registration = background_registration();
    if (registration.valid() || fonts_loaded) {
        return;
    }
    // A set-up begun earlier has ended by now (or ends here): one thread at a time.
    finish_font_config();
    // QFontDatabase's functions are thread-safe; the thread writes no message, since a
    // message handler (the log window's) belongs to the GUI thread.
    registration = std::async(std::launch::async, [] {
        FcInit();
        return register_velanto_fonts_and_list_all();
    });
#endif
}

QString load_font(QString path) {
    const int id = QFontDatabase::addApplicationFont(path);
    warn_unless_registered(id, path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString load_velanto_fonts() {
    if (!fonts_loaded) {
        fonts_loaded = true;
        const Registered fonts = registered_fonts();
        warn_unless_registered(fonts.regular_id, regular_file);
        warn_unless_registered(fonts.bold_id, bold_file);
        velanto_font_name = fonts.regular_family;
    }
    return velanto_font_name;
}

void setup_fonts() {
    velanto_font_name = load_velanto_fonts();
    if (velanto_font_name.isEmpty()) {
        qWarning() << "Unable to load/set the Velanto font as default";
        return;
    }
    set_default_font(velanto_font_name);
    qInfo() << "Load/set default font:" << velanto_font_name;
}

void set_default_font(QString family) {
    if (family.isEmpty()) {
        return;
    }
    QApplication::setFont(QFont(family, default_point_size));
}

} // namespace support
