#include "arguments.h"
#include "display_check.h"
#include "fonts.h"
#include "shutdown_signals.h"
#include "startup.h"
#include "ui_language.h"
#include "window_probe.h"
#include "wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

namespace {

// The windows paint with Qt's raster engine only. Left to itself, Qt's X11 platform loads the
// OpenGL stack (libGLX and a DRI driver; without a GPU, Mesa's software renderer with LLVM) when
// the first window is made, which costs more than all the rest of the start-up and tens of
// megabytes. A value the user has set is kept.
void skip_opengl_on_x11() {
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
}

} // namespace

int main(int argc, char** argv) {
    skip_opengl_on_x11();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (arguments_end_the_process(arguments)) {
        // --help, --version and a wrong option end here, also where no display can be used.
        const QCoreApplication options_only(argc, argv);
        support::install_translations(support::desktop_ui_language());
        parse_arguments(QCoreApplication::instance());
    }
    parse_arguments(arguments);
    exit_unless_a_display_can_be_used(argc, argv);
    QApplication app(argc, argv);
    end_display_check();
    // The desktop entry the package installs, where its icon and name come from.
    QGuiApplication::setDesktopFileName("velanto-upgrade");
    quit_event_loop_on_termination_signals();
    GUI_init();
    start_window_probe_if_asked();
    const int status = app.exec();
    // A stop before the first expose may find the fonts' thread still at work.
    support::wait_for_fonts_in_background();
    return GUI_cleanup(status);
}
