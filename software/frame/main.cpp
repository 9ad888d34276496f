#include "shutdown_signals.h"
#include "startup.h"
#include "window_probe.h"
#include "wiring.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quit_event_loop_on_termination_signals();
    GUI_init();
    start_window_probe_if_asked();
    return GUI_cleanup(app.exec());
}
