#include "fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <atomic>
#include <future>
#include <mutex>
#include <pthread.h>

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

// The registration's thread, started once; the mutex guards its start, which may come from
// the thread that forks.
std::mutex registration_mutex;
std::future<Registered> registration;
// Set while the caller's code that may fork runs: the fork's parent side starts the thread.
std::atomic<bool> start_after_fork{false};

void start_registration() {
#ifdef VELANTO_WITH_FONTCONFIG
    const std::lock_guard<std::mutex> lock(registration_mutex);
    if (registration.valid()) {
        return;
    }
    // QFontDatabase's functions are thread-safe; the thread writes no message, since a
    // message handler (the log window's) belongs to the GUI thread.
    registration = std::async(std::launch::async, [] {
        FcInit();
        return register_velanto_fonts_and_list_all();
    });
#endif
}

void start_registration_in_parent_after_fork() {
    if (start_after_fork.exchange(false)) {
        start_registration();
    }
}

// Registering a font is the first that Qt asks of fontconfig there, which then reads its
// whole configuration: a registration begun in the background is waited for, so that it is
// not done twice.
Registered registered_fonts() {
    std::future<Registered> started;
    {
        const std::lock_guard<std::mutex> lock(registration_mutex);
        started = std::move(registration);
    }
    return started.valid() ? started.get() : register_velanto_fonts();
}

void warn_unless_registered(int id, const QString& path) {
    if (id < 0) {
        qWarning() << "Unable to load font from " << path;
    }
}

} // namespace

void set_up_fonts_in_background_around(const std::function<void()>& may_fork) {
    if (fonts_loaded) {
        may_fork();
        return;
    }
    // Handlers cannot be removed again: one, armed only around may_fork. Forks that do not
    // run it (posix_spawn's) come after the registration has ended.
    static const bool handler_installed =
        pthread_atfork(nullptr, start_registration_in_parent_after_fork, nullptr) == 0;
    start_after_fork = handler_installed;
    may_fork();
    start_after_fork = false;
    start_registration(); // where nothing forked; nothing once the fork has started it
}

void wait_for_fonts_in_background() {
    std::future<Registered>* started = nullptr;
    {
        const std::lock_guard<std::mutex> lock(registration_mutex);
        started = registration.valid() ? &registration : nullptr;
    }
    if (started) {
        started->wait(); // the result stays for load_velanto_fonts
    }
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
