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

std::future<void>& font_config_setup() {
    static std::future<void> setup;
    return setup;
}

// Registering a font is the first that Qt asks of fontconfig there, which then reads its
// whole configuration; a set-up begun in the background is waited for, so that it is not
// done twice.
void wait_for_font_config() {
    std::future<void>& setup = font_config_setup();
    if (setup.valid()) {
        setup.get();
    }
}

} // namespace

void start_font_config_in_background() {
#ifdef VELANTO_WITH_FONTCONFIG
    std::future<void>& setup = font_config_setup();
    if (!setup.valid() && !fonts_loaded) {
        setup = std::async(std::launch::async, [] { FcInit(); });
    }
#endif
}

QString load_font(QString path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qWarning() << "Unable to load font from " << path;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString load_velanto_fonts() {
    static const QString regular = ":resources/VelantoSans-Regular.otf";
    static const QString bold = ":resources/VelantoSans-Bold.otf";
    if (!fonts_loaded) {
        wait_for_font_config();
        fonts_loaded = true;
        velanto_font_name = load_font(regular);
        // Registered only so that bold text finds its face; its name is the same family.
        load_font(bold);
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
