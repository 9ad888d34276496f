#pragma once

class QDateTime;

#include <QDialog>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QtGlobal>

class QCloseEvent;
class QKeyEvent;
class QMainWindow;
class QPushButton;
class QTextBrowser;

// The dialog that shows the log: one paragraph per message, with clear, save and hide.
class LogWindowDialog : public QDialog {
    Q_OBJECT

public:
    explicit LogWindowDialog(QWidget* parent = nullptr);

    QTextBrowser* browser;
    QPushButton* clearButton;
    QPushButton* saveButton;
    QPushButton* hideButton;

    // Appends a line of the dialog's own, not a log message: nothing goes to the error stream.
    void addNote(const QString& line);

public slots:
    // Appends the message's line to the browser and writes its line to the standard error
    // stream; aborts the process after a fatal message. GUI thread only.
    void outputMessage(QtMsgType type, QMessageLogContext const& context, QString const& msg);

protected slots:
    // Asks for a file and writes the log's plain text into it.
    void save();

protected:
    // The name to save under, empty when the user cancels; the platform's save dialog.
    virtual QString askSaveFileName();

    void closeEvent(QCloseEvent* event) override;  // only hides
    void keyPressEvent(QKeyEvent* event) override; // Escape hides; every other key is ignored
};

// The one log window object: carries messages from any thread to its dialog.
class LogWindow : public QObject {
    Q_OBJECT

public:
    explicit LogWindow(QObject* parent = nullptr);
    ~LogWindow() override;

    LogWindowDialog* dialog; // owned, without a Qt parent

signals:
    // Reaches the dialog at once on its own thread, through its event queue from others.
    void sendMessage(QtMsgType type, QMessageLogContext const& context, QString const& msg);

public slots:
    void outputMessage(QtMsgType type, QMessageLogContext const& context, QString const& msg);
    // Hides a shown dialog; shows a hidden one beside the main window and fully on its
    // screen (where it last was when there is no main window).
    void toggle_visibility(QMainWindow* mainWindow);

protected:
    // The dialog's first moves: once the window manager has framed it, it is placed again
    // with its frame.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Beside the main window, cut down to the screen where it is larger.
    void place_dialog();

    QPointer<QMainWindow> placed_beside;
    QMargins placed_with_frame;
};

// Where the log dialog of this size opens, frames included: beside the main window
// (right, then left, top-aligned with it) where there is room, else below or above it;
// always wholly on the screen, and where it covers the least of the main window.
QRect log_window_place(const QRect& main, const QSize& size, const QRect& screen);

// The name "save output" proposes: velanto-upgrade-log-YYYYMMDD-HHMMSS.txt (the moment given)
// in the user's documents folder, or in the home folder when there is none.
QString proposed_log_file_name(const QDateTime& now);

// Qt message handler that sends every message to logWindow; drops it when there is none.
void logWindowMessageHandler(QtMsgType type, QMessageLogContext const& context, QString const& msg);

// The process-wide log window object; null before start-up creates it.
extern QPointer<LogWindow> logWindow;
