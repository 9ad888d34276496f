#pragma once

#include "settings.h"

#include <QMainWindow>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

class InstallButton;
class ProgressBar;
class QKeyEvent;
class QPaintEvent;
class QLabel;
class QMessageBox;

// The application's one window: a fixed-size background picture carrying the labels of the
// settings file, the install button, the progress bar and the circle markers.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // When the texts are laid out (the program's fonts set up, every scaled part applied):
    // at once, or at the first expose of the native window, right before its first paint.
    // Fonts and text layout are the larger part of making the window and nothing of them
    // shows before that paint, so the program has the window mapped meanwhile; what it
    // paints first is the same either way.
    enum class TextLayout { at_once, at_first_expose };

    // The bare window; MainWindow_factory adds labels, button, bar and circles.
    MainWindow(const Settings::Settings* settings, QWidget* parent = nullptr,
               TextLayout layout = TextLayout::at_once);

    // Sizes and places the window and, once they exist, the button and the hidden bar.
    void setupGeometry();
    // The hidden progress bar in the button's place, after the button in the reading order;
    // nothing once it exists.
    void addProgressBar();

    // Gives the window and every scaled part the factor s; the bar keeps its visibility.
    void setScale(double s);
    // How much smaller than the screen's dpi asks fonts are drawn: the window's factor over
    // naturalScale, 1 wherever the window fits.
    double fontScale() const;
    // The font at the application's point size times fontScale.
    QFont scaledFont(QFont font) const;
    // A part whose geometry or font follows the window's factor: apply runs now (or when the
    // texts are laid out) and again at every later setScale.
    void addScaledPart(std::function<void()> apply);
    // Texts waiting for the first expose are laid out now: support::setup_fonts, then
    // every scaled part at the current factor. Does nothing once they are.
    void layOutTexts();
    bool textsLaidOut() const { return !textsPending; }
    // Takes the largest factor up to naturalScale at which the window, frame included, lies
    // on the screen's available area, and places the window there. Runs again by itself
    // whenever the window manager's frame around it shows or changes.
    void fitToScreen();
    // The status label's text, the font sizes in its markup following fontScale.
    void setStatusText(const QString& text);
    // The status text last set, as it was given; empty without a status label.
    QString statusText() const;
    // The background picture's name in the resources, which follows the factor.
    const QString& backgroundPicture() const { return backgroundName; }

    const Settings::Settings* settings; // not owned
    QLabel* statusLabel = nullptr;      // the "status_noDev" label; null if none was made
    bool downloadMode = false;          // whether the install button is enabled
    double naturalScale = 1.0;          // the factor the screen's dpi asks for
    double scale = 1.0;                 // design pixels to screen pixels, at most naturalScale
    InstallButton* installButton = nullptr;
    ProgressBar* progressBar = nullptr;
    QLabel* noticeLabel = nullptr; // says what happened and what to do; null if none was made
    // Under the status line: the connected unit's last upgrade in the service record; null if
    // none was made.
    QLabel* lastUpgradeLabel = nullptr;
    // The widgets in the order a screen reader reads them, which is the order the window
    // reads: title, product, firmware version, notice, steps, button (or bar), status, the
    // unit's last upgrade.
    QVector<QPointer<QWidget>> readingOrder;

    // Whether a stop now would come in the middle of an upgrade; Escape and Q then ask
    // first. Unset: never.
    std::function<bool()> upgradeUnderWay;
    // The question of a stop in the middle of an upgrade while it is open; null otherwise.
    QMessageBox* stopQuestion() const;

signals:
    // Escape or Q was pressed and the stop was not taken back.
    void finished();
    void downloadModeChanged();

public slots:
    void enableDownload();
    void disableDownload();
    // What Escape and Q do: finished() at once, or after asking while an upgrade is under way.
    void requestStop();
    // Applies downloadMode to the install button.
    void updateDownloadMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Moves and the first show: the window manager's frame may have come or changed.
    bool event(QEvent* event) override;
    // The background picture, stretched over the whole window.
    void paintEvent(QPaintEvent* event) override;
    // The native window's first expose, for texts laid out then.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Size, button and bar at the current factor.
    void applyGeometry();
    // The window at the current factor and frame, on the available area.
    void place();
    void applyFont();
    void applyBackground();
    QMargins frameMargins() const;

    QString backgroundName; // the picture for the current factor, in the resources
    QPixmap background;     // that picture, taken at the next paint
    std::vector<std::function<void()>> scaledParts;
    std::optional<QMargins> placedWithFrame; // the frame the window was last placed with
    bool fitPending = false;
    bool textsPending = false; // laid out at the first expose
    QPointer<QMessageBox> openStopQuestion;
    bool buttonOffered = false; // the install button has been offered once
    bool statusTold = false;    // the status line was told at the first activation
};

// Begins, before the settings are read, what the window made with TextLayout::at_first_expose
// begins in its constructor otherwise: Qt's accessibility bridge connected to the session bus
// (which may fork) and the program's fonts set up in a thread, for the first expose.
void prepare_window_start_up();

// Font sizes in points in a rich text's markup ("font-size:20pt") multiplied by factor; the
// text as it is for a factor of 1 or a plain text.
QString with_scaled_font_sizes(const QString& text, double factor);

// The complete window, shown, not yet titled; its texts laid out as `layout` says. Ends the
// process with a fatal message when the settings have no "status_noDev" text.
MainWindow* MainWindow_factory(const Settings::Settings* settings, QWidget* parent, bool simulator,
                               MainWindow::TextLayout layout = MainWindow::TextLayout::at_once);

// Turns the settings' label entries into labels on the window.
void add_labels(const Settings::Settings* settings, MainWindow* window, bool simulator);

// The empty notice label in the settings' notice box; none when the box is empty.
void add_notice_label(const Settings::Settings* settings, MainWindow* window);

// Gives the notice label the largest font, from design_point_size down to four fifths of it
// in half points, each times font_scale (the window's MainWindow::fontScale), at which its
// text fits the label's box: a translation may be longer than the English text the box was
// laid out for. A size of 0 or less leaves the font alone.
void fit_notice_text(QLabel* label, int design_point_size, double font_scale);

// Completes the reading order that add_labels began in the settings' order (the button
// where its text "8b2" stands): the notice before the first label that starts below it,
// the last upgrade's line after the status line, the progress bar after the button, whatever
// is left at the end. Called again once the bar exists, it adds only what is missing.
void complete_reading_order(MainWindow* window);
