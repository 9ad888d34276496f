#pragma once

#include "settings.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QVector>

class InstallButton;
class ProgressBar;
class QKeyEvent;
class QPaintEvent;
class QLabel;

// The application's one window: a fixed-size background picture carrying the labels of the
// settings file, the install button, the progress bar and the circle markers.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The bare window; MainWindow_factory adds labels, button, bar and circles.
    MainWindow(const Settings::Settings* settings, QWidget* parent = nullptr);

    // Sizes and places the window and, once they exist, the button and the hidden bar.
    void setupGeometry();

    const Settings::Settings* settings; // not owned
    QLabel* statusLabel = nullptr;      // the "status_noDev" label; null if none was made
    bool downloadMode = false;          // whether the install button is enabled
    double scale = 1.0;                 // design pixels to screen pixels
    InstallButton* installButton = nullptr;
    ProgressBar* progressBar = nullptr;
    QLabel* noticeLabel = nullptr; // says what happened and what to do; null if none was made
    // The widgets in the order a screen reader reads them, which is the order the window
    // reads: title, product, firmware version, notice, steps, button (or bar), status.
    QVector<QPointer<QWidget>> readingOrder;

signals:
    // Escape or Q was pressed.
    void finished();
    void downloadModeChanged();

public slots:
    void enableDownload();
    void disableDownload();
    void toggleDownload();
    // Applies downloadMode to the install button.
    void updateDownloadMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The background picture, stretched over the whole window.
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background;
};

// The complete window, shown, not yet titled. Ends the process with a fatal message when the
// settings have no "status_noDev" text.
MainWindow* MainWindow_factory(const Settings::Settings* settings, QWidget* parent, bool simulator);

// Turns the settings' label entries into labels on the window.
void add_labels(const Settings::Settings* settings, MainWindow* window, bool simulator);

// The empty notice label in the settings' notice box; none when the box is empty.
void add_notice_label(const Settings::Settings* settings, MainWindow* window);

// Completes the reading order that add_labels began in the settings' order (the button
// where its text "8b2" stands): the notice before the first label that starts below it,
// the progress bar after the button, whatever is left at the end.
void complete_reading_order(MainWindow* window);
