#include "circle.h"
#include "design_scale.h"
#include "install_button.h"
#include "last_upgrade_line.h"
#include "main_window.h"
#include "progress_bar.h"

#include <QWindow>
#include <QtGlobal>

namespace {

const char* const status_id = "status_noDev";

// The settings' circles in screen pixels.
std::vector<Settings::CircleData> scaled_circles(const Settings::GUI& gui, double s) {
    std::vector<Settings::CircleData> circles = gui.circles;
    for (Settings::CircleData& circle : circles) {
        circle.center =
            QPoint(design_round(circle.center.x() * s), design_round(circle.center.y() * s));
        circle.radius = design_trunc(circle.radius * s);
        circle.pen_width = design_trunc(circle.pen_width * s);
    }
    return circles;
}

} // namespace

MainWindow* MainWindow_factory(const Settings::Settings* settings, QWidget* parent, bool simulator,
                               MainWindow::TextLayout layout) {
    // Without a status text the window could never tell the user anything.
    if (settings->gui.text(status_id).isEmpty()) {
        qFatal("No message with id '%s' found, aborting", status_id);
    }
    auto* window = new MainWindow(settings, parent, layout);
    window->installButton = new InstallButton(window);
    add_labels(settings, window, simulator);
    add_notice_label(settings, window);
    add_last_upgrade_label(settings, window);
    window->updateDownloadMode();
    complete_reading_order(window);
    // The native window exists before it is placed, so the platform knows its frame, and it
    // is mapped only once it is complete and in its place.
    window->winId();
    if (!window->textsLaidOut()) {
        window->windowHandle()->installEventFilter(window);
    }
    window->setupGeometry();
    add_circles(scaled_circles(settings->gui, window->scale), window);
    // The circles are the window's only Circle children, in the settings' order.
    window->addScaledPart([window] {
        const std::vector<Settings::CircleData> circles =
            scaled_circles(window->settings->gui, window->scale);
        const QList<Circle*> shown =
            window->findChildren<Circle*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 0; i < shown.size() && i < int(circles.size()); ++i) {
            const Settings::CircleData& c = circles[size_t(i)];
            shown[i]->setData({c.center, c.radius, c.pen_width, c.color});
        }
    });
    window->show();
    // Made once the window is mapped: it is hidden until an upgrade runs, and its style
    // sheet is read when it first shows.
    window->addProgressBar();
    return window;
}
