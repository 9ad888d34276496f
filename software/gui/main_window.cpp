#include "main_window.h"

#include "accessible_interfaces.h"
#include "announcer.h"
#include "design_scale.h"
#include "fonts.h"
#include "install_button.h"
#include "progress_bar.h"
#include "window_background.h"
#include "window_fit.h"

#include <QAccessible>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace {

const QRect design_button_rect(207, 417, 250, 40);

QRect primary_available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

QString with_scaled_font_sizes(const QString& text, double factor) {
    if (factor == 1.0 || !Qt::mightBeRichText(text)) {
        return text;
    }
    static const QRegularExpression point_size(R"((font-size\s*:\s*)([0-9]+(?:\.[0-9]*)?)(\s*pt))");
    QString scaled;
    int done = 0;
    QRegularExpressionMatchIterator matches = point_size.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        scaled += text.mid(done, match.capturedStart(2) - done);
        scaled += QString::number(match.captured(2).toDouble() * factor, 'f', 2);
        done = match.capturedEnd(2);
    }
    return scaled + text.mid(done);
}

namespace {

// Qt connects its accessibility bridge to the session bus at the first accessibility event;
// where no bus runs, libdbus forks to start one and waits for its answer. That happens here,
// while no thread of the program's own runs: a fork while another thread holds a lock of its
// allocator can leave the child waiting for it forever, and the window with it (the
// sanitizers' allocator does not guard against it). With set_up_fonts, a thread sets up the
// program's fonts (some milliseconds) from right after that fork on, while the window waits
// for the bus, is made and mapped; the first expose waits for it.
void connect_accessibility_bridge(bool set_up_fonts) {
    install_accessible_interfaces();
    const auto connect = [] { QAccessible::isActive(); };
    if (set_up_fonts) {
        support::set_up_fonts_in_background_around(connect);
    } else {
        connect();
    }
}

} // namespace

void prepare_window_start_up() {
    connect_accessibility_bridge(true);
}

MainWindow::MainWindow(const Settings::Settings* settings, QWidget* parent, TextLayout layout)
    : QMainWindow(parent, Qt::WindowFlags()), settings(settings),
      textsPending(layout == TextLayout::at_first_expose) {
    connect_accessibility_bridge(textsPending);
    auto* central = new QWidget(this);
    naturalScale = design_scale();
    // The frame is not known before the window is shown; it is fitted again once it is.
    scale = design_scale_is_fixed()
                ? naturalScale
                : fitted_design_scale(naturalScale, primary_available().size(), QMargins());
    applyBackground();
    applyFont();
    setCentralWidget(central);
    setupGeometry();
    downloadMode = false;
    connect(this, &MainWindow::downloadModeChanged, this, &MainWindow::updateDownloadMode);
}

void MainWindow::setupGeometry() {
    applyGeometry();
    place();
    if (progressBar) {
        progressBar->hide();
    }
}

void MainWindow::addProgressBar() {
    if (progressBar) {
        return;
    }
    progressBar = new ProgressBar(this);
    applyGeometry();
    progressBar->hide();
    complete_reading_order(this);
}

void MainWindow::applyGeometry() {
    const double s = scale;
    setFixedSize(design_trunc(design_window_width * s), design_trunc(design_window_height * s));
    const QRect button(design_trunc(design_button_rect.x() * s),
                       design_trunc(design_button_rect.y() * s),
                       design_trunc(design_button_rect.width() * s),
                       design_trunc(design_button_rect.height() * s));
    if (installButton) {
        installButton->setGeometry(button);
        installButton->setFont(scaledFont(installButton->font()));
    }
    if (progressBar) {
        progressBar->setGeometry(button);
        progressBar->setFont(scaledFont(progressBar->font()));
    }
}

void MainWindow::place() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QMargins frame = frameMargins();
    const WindowFit fit =
        place_main_window(scale, screen->geometry(), screen->availableGeometry(), frame);
    if (frame.isNull()) {
        // Not framed yet: a window's position is its frame's, wherever the window manager
        // puts the frame's top-left.
        move(fit.frame_top_left);
    } else {
        setGeometry(QRect(fit.frame_top_left + QPoint(frame.left(), frame.top()), fit.size));
    }
    placedWithFrame = frame;
}

QMargins MainWindow::frameMargins() const {
    // The platform's own, read again once the window manager has told them: the widget's
    // copy is renewed only at its next move.
    const QWindow* window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

double MainWindow::fontScale() const {
    return naturalScale > 0.0 ? scale / naturalScale : 1.0;
}

QFont MainWindow::scaledFont(QFont font) const {
    const double points = QApplication::font().pointSizeF();
    if (points > 0) {
        font.setPointSizeF(points * fontScale());
    }
    return font;
}

void MainWindow::applyFont() {
    // Widgets under a style sheet keep the font they were polished with instead of
    // following the window's, so every part sets its own as well.
    setFont(scaledFont(font()));
}

void MainWindow::applyBackground() {
    // Painted by paintEvent: a style sheet would put every widget of the window on Qt's
    // slowest styling path.
    const QString picture = window_background_name(scale * devicePixelRatioF());
    if (picture != backgroundName) {
        backgroundName = picture;
        background = QPixmap();
        // Decoded in a thread while the window is built; the first paint takes it.
        start_decoding_window_background(picture);
        update();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    // Taken at the first paint: the picture may still be decoded while the window is built.
    if (background.isNull()) {
        background = QPixmap::fromImage(window_background_image(backgroundName));
    }
    QPainter painter(this);
    paint_window_background(&painter, rect(), background);
    QMainWindow::paintEvent(event);
}

void MainWindow::setScale(double s) {
    scale = s;
    applyBackground();
    applyFont();
    applyGeometry();
    if (textsPending) {
        return;
    }
    for (const std::function<void()>& apply : scaledParts) {
        apply();
    }
}

void MainWindow::addScaledPart(std::function<void()> apply) {
    if (!textsPending) {
        apply();
    }
    scaledParts.push_back(std::move(apply));
}

void MainWindow::layOutTexts() {
    if (!textsPending) {
        return;
    }
    textsPending = false;
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
    }
    support::setup_fonts();
    // The fonts the window and its button took when they were made were the default ones.
    setScale(scale);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Before the widgets handle it: they paint in answer to this very expose.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        !static_cast<QExposeEvent*>(event)->region().isEmpty()) {
        layOutTexts();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitToScreen() {
    const QMargins frame = frameMargins();
    const double fitted =
        design_scale_is_fixed()
            ? naturalScale
            : fitted_design_scale(naturalScale, primary_available().size(), frame);
    const bool rescaled = std::abs(fitted - scale) > 1e-9;
    if (rescaled) {
        qInfo() << "Window scale" << fitted << "of" << naturalScale << "to fit frame" << frame
                << "into" << primary_available();
        setScale(fitted);
    }
    // A window the user has moved stays where it is; a new frame or size is placed anew.
    if (rescaled || placedWithFrame != frame) {
        place();
    }
}

bool MainWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // A screen reader speaks the title of a window that becomes active and what has the
    // focus; the status line it is told, once, at the first activation.
    if (type == QEvent::WindowActivate && !statusTold && statusLabel) {
        statusTold = true;
        Announcer::of(statusLabel)->announce(statusLabel);
    }
    // The window manager's frame shows with no event of its own: a move follows, or only
    // the next paint while no frame has been seen yet.
    const bool unframed = !placedWithFrame || placedWithFrame->isNull();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
         (type == QEvent::Paint && unframed)) &&
        !fitPending) {
        fitPending = true;
        // Once the platform has handled the move: then it knows the frame.
        QTimer::singleShot(0, this, [this] {
            fitPending = false;
            fitToScreen();
        });
    }
    return QMainWindow::event(event);
}

QString MainWindow::statusText() const {
    return statusLabel ? statusLabel->property("designText").toString() : QString();
}

void MainWindow::setStatusText(const QString& text) {
    if (!statusLabel) {
        return;
    }
    statusLabel->setProperty("designText", text);
    statusLabel->setText(with_scaled_font_sizes(text, fontScale()));
}

void MainWindow::enableDownload() {
    downloadMode = true;
    emit downloadModeChanged();
}

void MainWindow::disableDownload() {
    downloadMode = false;
    emit downloadModeChanged();
}

QMessageBox* MainWindow::stopQuestion() const {
    return openStopQuestion.data();
}

void MainWindow::requestStop() {
    if (openStopQuestion) {
        return; // asked already: the answer decides
    }
    if (!upgradeUnderWay || !upgradeUnderWay()) {
        emit finished();
        return;
    }
    const Settings::GUI& gui = settings->gui;
    auto* question = new QMessageBox(QMessageBox::Question, gui.text("stop_askTitle"),
                                     gui.text("stop_askText"), QMessageBox::NoButton, this);
    QPushButton* stop = question->addButton(gui.text("stop_askStop"), QMessageBox::AcceptRole);
    QPushButton* go_on = question->addButton(gui.text("stop_askContinue"), QMessageBox::RejectRole);
    // Return and Escape in the question keep the upgrade going: stopping takes a choice.
    question->setDefaultButton(go_on);
    question->setEscapeButton(go_on);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    openStopQuestion = question;
    qInfo() << "Stop asked during an upgrade";
    connect(question, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton* button) {
        const bool confirmed = button == stop;
        qInfo() << "Stop during an upgrade" << (confirmed ? "confirmed" : "taken back");
        if (confirmed) {
            emit finished();
        }
    });
    question->open();
}

void MainWindow::updateDownloadMode() {
    if (installButton) {
        qInfo() << "MainWindow downloadMode: setEnabled" << downloadMode;
        const bool offered_again = downloadMode && !installButton->isEnabled() && buttonOffered;
        installButton->setEnabled(downloadMode);
        // Offered, it takes the keyboard: Space, Return or Enter start the upgrade at once.
        if (downloadMode) {
            installButton->setFocus(Qt::OtherFocusReason);
            buttonOffered = true;
        }
        // A screen reader hears the focus come to the button once; the focus that stays with
        // it through a disable is no news to the reader, so an offer after that is told.
        if (offered_again) {
            Announcer::of(installButton)->announce(installButton);
        }
    }
    qInfo() << "Download " << (downloadMode ? "enabled" : "disabled");
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // The key code alone decides; modifiers are not looked at. Every other key does
    // nothing here: the install button is pressed by its own keys only.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Q:
        event->accept();
        requestStop();
        break;
    default:
        event->ignore();
        break;
    }
}
