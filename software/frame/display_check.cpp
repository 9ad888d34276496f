#include "display_check.h"

#include "startup.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The platform plugin Qt will load: -platform on the command line wins over QT_QPA_PLATFORM;
// empty for Qt's default (X11 on Linux).
QByteArray chosen_platform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return argv[i + 1];
        }
    }
    return qgetenv("QT_QPA_PLATFORM");
}

bool needs_a_display_server(const QByteArray& platform) {
    return platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
}

QtMessageHandler qt_handler = nullptr;

// Qt reports a display it cannot reach as a fatal message about its platform plugin.
void explain_unreachable_display(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (type == QtFatalMsg && message.contains("platform plugin")) {
        // Inside a message handler and a half-made application: no message box, no qCritical.
        const QString text = start_up_text("startup_displayUnreachable")
                                 .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::exit(1);
    }
    if (qt_handler) {
        qt_handler(type, context, message);
    }
}

} // namespace

void exit_unless_a_display_can_be_used(int argc, char** argv) {
    const QByteArray platform = chosen_platform(argc, argv);
    if (!needs_a_display_server(platform)) {
        return; // offscreen, minimal, vnc, ...: Qt needs nothing from outside
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        stop_start_up(start_up_text("startup_noDisplay"));
    }
    // A display that is named but cannot be reached shows only while the application is made.
    qt_handler = qInstallMessageHandler(explain_unreachable_display);
}

void end_display_check() {
    qInstallMessageHandler(qt_handler);
}
