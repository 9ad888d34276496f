#pragma once

// Runs velanto-upgrade as a user would see it: on a private X server of its own, driven by
// xdotool, with its standard error stream collected line by line.

#include <QByteArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;
class OrphanSafeProcess;

// The private X server's screen and what runs on it before the program starts.
struct DisplaySetup {
    QString screen = "1280x1024x24"; // Xvfb's -screen 0
    int dpi = 96;                    // Xvfb's -dpi
    // openbox frames and places the windows, as a desktop's window manager does.
    bool window_manager = false;
    QString x_resources; // loaded with xrdb, e.g. "Xft.dpi: 144"
};

// Starts a private Xvfb (its own display number, via -displayfd; by default 1280x1024x24,
// -dpi 96, -nolisten tcp) and the program on it. The display is the first free one, or with
// VELANTO_TEST_DISPLAYS=FIRST-LAST a free one of that range, so the tests keep clear of
// other work on a shared machine; while the whole range is taken, the start waits for a
// number to come free (display_wait_ms).
class AppUnderTest {
public:
    static constexpr const char* test_displays_variable = "VELANTO_TEST_DISPLAYS";
    struct TestDisplays {
        bool valid = false;
        int first = -1;
        int last = -1;
    };
    // The range that VELANTO_TEST_DISPLAYS names: "200-299", or "250" for one display.
    static TestDisplays test_displays(const QString& text);
    // How long a start waits for a display of that range to come free while every one is
    // taken (by other tests running side by side, say) before it gives up. Generous: within
    // it, other tests end and free theirs; ctest's time-out of the test bounds it as well.
    static int display_wait_ms;

    // closable_log: the program logs into a pipe that close_log_pipe() can close.
    AppUnderTest(const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                 bool closable_log = false);
    // The same for another copy of the program, e.g. one unpacked from the package.
    // runtime_dir: the program's XDG_RUNTIME_DIR; empty for a private one of its own.
    AppUnderTest(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, const QString& runtime_dir = QString(),
                 bool closable_log = false, const DisplaySetup& display = DisplaySetup());
    // This build's program on a display of its own kind.
    AppUnderTest(const DisplaySetup& display, const QStringList& arguments,
                 const QProcessEnvironment& environment);
    // Ends the program (SIGTERM, then kill after 10 s) and Xvfb.
    ~AppUnderTest();

    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    bool started() const;
    // The program's process id; 0 when it is not running.
    qint64 pid() const;

    // Waits until a stderr line containing fragment appears at or after line index `from`;
    // returns its index or -1 on time-out (or as soon as the program has ended without it).
    int wait_for_log(const QString& fragment, int timeout_ms, int from = 0);

    QStringList log() const;         // stderr lines so far
    QString standard_output() const; // stdout so far (the state machine's printf trace)

    // xdotool click in the middle of the install button (design rect 207,417,250,40 scaled
    // by the window's dpi factor; with -dpi 96 the factor is 1).
    bool click_install_button();
    // Focuses the main window and types the key, e.g. "Escape", "ctrl+l".
    bool press_key(const QString& xdotool_key);
    // Clicks at `at` in the visible top-level window titled exactly `title` (a dialog of the
    // program's, say); false when there is no such window.
    bool click_in_window(const QString& title, const QPoint& at);
    // Waits up to wait_ms for the question that a stop in the middle of an upgrade asks, and
    // clicks its button with this text; false when no such question or button came.
    bool answer_stop_question(const QString& button_text, int wait_ms);
    // Closes the main window as its close button would (a WM_DELETE_WINDOW message).
    bool close_main_window();
    // Sends the program a signal (e.g. SIGINT) without waiting.
    bool send_signal(int signal_number);
    // With closable_log: closes the pipe the program writes its log to, as when `| tee` ends;
    // the log stops here.
    void close_log_pipe();
    // Waits for the program to end by itself; its exit code, -1 on crash or time-out.
    int wait_for_exit(int timeout_ms);

    // The first `bytes` of a property of the main window as xprop prints it, e.g.
    // "_NET_WM_ICON = 16, 16"; empty when it cannot be read.
    QString main_window_property(const QString& name, int bytes);

    // The program's window (or the whole screen when it has none) as PNG.
    bool screenshot(const QString& png_path);
    // The whole screen as PNG, window manager's frames included.
    bool screenshot_screen(const QString& png_path);

    // The frame of the top-level window titled exactly `title` (the outermost window that
    // holds it below the root: the window manager's frame, or the window itself without
    // one) and its client area, in screen coordinates, read with xdotool and xwininfo;
    // empty rectangles when there is no such window.
    struct Framed {
        QRect frame;
        QRect client;
    };
    Framed framed_window(const QString& title);
    // The root window's _NET_WORKAREA (the screen less any panels); empty without one.
    QRect work_area();

    // The main window's title, by which the harness finds the window: the English one unless
    // a test starts the program in another language.
    void set_window_title(const QString& title) { window_title_ = title; }

    // What the window shows now, read from its widgets through the program's window probe
    // (notice, status, button_enabled, bar_visible, bar_text, log_visible, ...); empty when
    // the program does not answer.
    QJsonObject window_state() const;

    // SIGTERM, wait, return the exit code (-1 on crash/time-out, and the test's output says
    // which). The program's shutdown pauses, stops its worker and waits for it: on a machine
    // busy with many tests that takes its time, so the default wait is generous.
    int finish(int timeout_ms = finish_timeout_ms);
    static constexpr int finish_timeout_ms = 90000;
    // What finish() returns for a program that ends normally on SIGTERM: 128 + 15.
    static constexpr int exit_status_after_sigterm = 128 + 15;

    QString display() const;

private:
    // Moves what the program has written so far into the buffers below.
    void collect() const;
    // The id of the program's main window; waits for it to be mapped. Empty on failure.
    QString main_window();
    // Runs an X client (xdotool, import) on the private display; false unless it exits 0.
    bool run_x_client(const QString& program, const QStringList& arguments,
                      QByteArray* output = nullptr) const;
    bool start_display();
    // Starts Xvfb on `display` (empty: the first free one); false when it gives no number.
    bool start_server(const QString& xvfb, const QString& display, bool report);
    // Reads what the closable log pipe holds now; waits up to wait_ms for more first.
    void read_log_pipe(int wait_ms) const;
    QString probe_path() const;
    // The id of the visible window titled exactly `title` (an extended regular expression
    // without special characters); waits for it. Empty on failure.
    QString window_named(const QString& title);
    bool start_window_manager();
    // Once the program has ended: its sanitizer's lines, if any, into the test's output.
    void repeat_sanitizer_lines();

    std::unique_ptr<QTemporaryDir> runtime_dir_;
    std::unique_ptr<OrphanSafeProcess> xvfb_;
    std::unique_ptr<OrphanSafeProcess> window_manager_;
    std::unique_ptr<OrphanSafeProcess> program_;
    DisplaySetup display_setup_;
    QString display_;
    QString window_id_;
    QString window_title_ = "Velanto Firmware Upgrade Tool";
    bool started_ = false;
    int exit_code_ = -1;
    bool sanitizer_lines_repeated_ = false;

    int log_pipe_ = -1; // read end of the closable log pipe (a FIFO), -1: QProcess's own
    mutable QByteArray pending_error_; // an unfinished last line of stderr
    mutable QStringList error_lines_;
    mutable QByteArray output_;
};

// The velanto-upgrade executable of this build.
QString velanto_upgrade_path();
