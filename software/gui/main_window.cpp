#include "main_window.h"

#include "accessible_interfaces.h"
#include "design_scale.h"
#include "install_button.h"
#include "progress_bar.h"
#include "window_background.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace {

const int design_width = 665;
const int design_height = 517;
const int design_offset_down = 50;
const QRect design_button_rect(207, 417, 250, 40);

} // namespace

MainWindow::MainWindow(const Settings::Settings* settings, QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()), settings(settings) {
    install_accessible_interfaces();
    auto* central = new QWidget(this);
    // Painted by paintEvent: a style sheet would put every widget of the window on Qt's
    // slowest styling path.
    scale = design_scale();
    setCentralWidget(central);
    setupGeometry();
    downloadMode = false;
    connect(this, &MainWindow::downloadModeChanged, this, &MainWindow::updateDownloadMode);
}

void MainWindow::setupGeometry() {
    const double s = scale;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setFixedSize(design_trunc(design_width * s), design_trunc(design_height * s));
    const QSize rounded(design_round(design_width * s), design_round(design_height * s));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, rounded, screen));
    move(x(), y() + design_round(design_offset_down * s));

    const QRect button(design_trunc(design_button_rect.x() * s),
                       design_trunc(design_button_rect.y() * s),
                       design_trunc(design_button_rect.width() * s),
                       design_trunc(design_button_rect.height() * s));
    if (installButton) {
        installButton->setGeometry(button);
    }
    if (progressBar) {
        progressBar->setGeometry(button);
        progressBar->hide();
    }
}

void MainWindow::enableDownload() {
    downloadMode = true;
    emit downloadModeChanged();
}

void MainWindow::disableDownload() {
    downloadMode = false;
    emit downloadModeChanged();
}

void MainWindow::toggleDownload() {
    downloadMode = !downloadMode;
    emit downloadModeChanged();
}

void MainWindow::updateDownloadMode() {
    if (installButton) {
        qInfo() << "MainWindow downloadMode: setEnabled" << downloadMode;
        installButton->setEnabled(downloadMode);
        // Offered, it takes the keyboard: Space, Return or Enter start the upgrade at once.
        if (downloadMode) {
            installButton->setFocus(Qt::OtherFocusReason);
        }
    }
    qInfo() << "Download " << (downloadMode ? "enabled" : "disabled");
}

void MainWindow::paintEvent(QPaintEvent* event) {
    // Taken at the first paint: the picture may still be decoded while the window is built.
    if (background.isNull()) {
        background = QPixmap::fromImage(window_background_image());
    }
    QPainter painter(this);
    paint_window_background(&painter, rect(), background);
    QMainWindow::paintEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // The key code alone decides; modifiers are not looked at.
    switch (event->key()) {
    case Qt::Key_A:
        toggleDownload();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Q:
        emit finished();
        break;
    default:
        break;
    }
}
