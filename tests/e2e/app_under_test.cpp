#include "app_under_test.h"

#include "orphan_safe_process.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The main window's width and the install button in design pixels for a 96-dpi screen.
const int design_window_width = 665;
const QRect design_button_rect(207, 417, 250, 40);

// Generous for a machine busy with many tests at once.
const int server_start_timeout_ms = 30000;
const int x_client_timeout_ms = 60000;
const int destructor_grace_ms = 10000;

} // namespace

int AppUnderTest::display_wait_ms = 240000;

namespace {

// Ends a child politely, and by force when it does not go within grace_ms.
void end_process(QProcess* process, int grace_ms) {
    if (!process || process->state() == QProcess::NotRunning) {
        return;
    }
    process->terminate();
    if (!process->waitForFinished(grace_ms)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

int truncated(double v) {
    return int(v);
}

// The lock file by which an X server holds its display number, wherever TMPDIR points.
QString display_lock(int number) {
    return QString("/tmp/.X%1-lock").arg(number);
}

// Tells when an X server may have given up its display: a lock file in /tmp was removed.
// Watched from its making on, so that no removal after it is missed.
class DisplayRelease {
public:
    DisplayRelease() {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, "/tmp", IN_DELETE | IN_MOVED_FROM) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~DisplayRelease() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    DisplayRelease(const DisplayRelease&) = delete;
    DisplayRelease& operator=(const DisplayRelease&) = delete;

    // Returns once a lock file has gone, or after timeout_ms. A number can also come free
    // without its lock going (a server that never got as far as its lock): the wait is cut
    // to a second, so that such a number is tried again soon.
    void wait(int timeout_ms) const {
        QElapsedTimer clock;
        clock.start();
        const int most_ms = std::min(timeout_ms, 1000);
        for (;;) {
            const qint64 left = most_ms - clock.elapsed();
            if (left <= 0) {
                return;
            }
            if (fd_ < 0) {
                // Without a watch the numbers are looked at again every so often.
                QThread::msleep(std::min<qint64>(left, 200));
                return;
            }
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, int(left)) <= 0) {
                continue;
            }
            alignas(inotify_event) char buffer[4096];
            bool lock_gone = false;
            ssize_t n;
            while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    const QByteArray name(event->len > 0 ? event->name : "");
                    lock_gone = lock_gone || (name.startsWith(".X") && name.endsWith("-lock"));
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (lock_gone) {
                return;
            }
        }
    }

private:
    int fd_ = -1;
};

} // namespace

AppUnderTest::TestDisplays AppUnderTest::test_displays(const QString& text) {
    static const QRegularExpression form("^(\\d{1,5})(?:-(\\d{1,5}))?$");
    const QRegularExpressionMatch match = form.match(text.trimmed());
    TestDisplays range;
    if (!match.hasMatch()) {
        return range;
    }
    range.first = match.captured(1).toInt();
    range.last = match.captured(2).isEmpty() ? range.first : match.captured(2).toInt();
    range.valid = range.first <= range.last && range.last < 65536 - 6000; // X's TCP ports
    return range;
}

AppUnderTest::AppUnderTest(const QStringList& arguments, const QProcessEnvironment& environment,
                           bool closable_log)
    : AppUnderTest(velanto_upgrade_path(), arguments, environment, QString(), closable_log) {}

AppUnderTest::AppUnderTest(const DisplaySetup& display, const QStringList& arguments,
                           const QProcessEnvironment& environment)
    : AppUnderTest(velanto_upgrade_path(), arguments, environment, QString(), false, display) {}

AppUnderTest::AppUnderTest(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& runtime_dir,
                           bool closable_log, const DisplaySetup& display)
    : runtime_dir_(std::make_unique<QTemporaryDir>()), display_setup_(display) {
    if (!runtime_dir_->isValid() || !start_display()) {
        return;
    }
    if (display.window_manager && !start_window_manager()) {
        return;
    }
    if (!display.x_resources.isEmpty()) {
        const QString resources = runtime_dir_->filePath("x-resources");
        QFile file(resources);
        if (!file.open(QIODevice::WriteOnly) || file.write(display.x_resources.toUtf8()) < 0) {
            return;
        }
        file.close();
        if (!run_x_client("xrdb", {"-nocpp", "-merge", resources})) {
            return;
        }
    }
    QProcessEnvironment env = environment;
    env.insert("DISPLAY", display_);
    // The test runner asks for the offscreen platform; the program is to show a real window.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    // A private runtime directory keeps Qt's complaints about a missing one out of the log,
    // and the program's instance lock apart from other tests' programs.
    env.insert("XDG_RUNTIME_DIR", runtime_dir.isEmpty() ? runtime_dir_->path() : runtime_dir);
    // The unit locks likewise, unless the test shares a folder of its own.
    if (!env.contains("VELANTO_UNIT_LOCK_DIR")) {
        env.insert("VELANTO_UNIT_LOCK_DIR", env.value("XDG_RUNTIME_DIR"));
    }
    env.insert("VELANTO_WINDOW_PROBE", probe_path());

    program_ = std::make_unique<OrphanSafeProcess>();
    program_->setProcessEnvironment(env);
    program_->setProcessChannelMode(QProcess::SeparateChannels);
    if (closable_log) {
        // QProcess keeps reading a channel it was told to close; a FIFO of the harness's own
        // really closes. Its read end is open first, so the program's open does not block.
        const QByteArray fifo = QFile::encodeName(runtime_dir_->filePath("log-pipe"));
        if (::mkfifo(fifo.constData(), 0600) == 0) {
            log_pipe_ = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (log_pipe_ < 0) {
            qWarning() << "AppUnderTest: cannot make the log pipe" << fifo;
            return;
        }
        program_->setStandardErrorFile(QFile::decodeName(fifo));
    }
    program_->start(program, arguments);
    started_ = program_->waitForStarted(server_start_timeout_ms);
    if (!started_) {
        qWarning() << "AppUnderTest: cannot start" << program << program_->errorString();
    }
}

AppUnderTest::~AppUnderTest() {
    end_process(program_.get(), destructor_grace_ms);
    end_process(window_manager_.get(), 5000);
    end_process(xvfb_.get(), 5000);
    if (log_pipe_ >= 0) {
        ::close(log_pipe_);
    }
}

bool AppUnderTest::start_display() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        qWarning() << "AppUnderTest: Xvfb is not installed";
        return false;
    }
    const QString range_text = qEnvironmentVariable(test_displays_variable);
    if (range_text.isEmpty()) {
        // The server picks a free display itself, so parallel tests never race for a number.
        return start_server(xvfb, QString(), true);
    }
    const TestDisplays range = test_displays(range_text);
    if (!range.valid) {
        qWarning() << "AppUnderTest:" << test_displays_variable
                   << "must be FIRST-LAST (for example 200-299) or one number, not" << range_text;
        return false;
    }
    // Tests started side by side begin at different numbers; one that is taken is skipped.
    // When every one is taken, as when more tests run at once than the range has displays,
    // the test waits until another test's server ends and frees its number.
    const int count = range.last - range.first + 1;
    const int offset = int(QCoreApplication::applicationPid() % count);
    const DisplayRelease release;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        for (int i = 0; i < count; ++i) {
            const int number = range.first + (offset + i) % count;
            if (!QFile::exists(display_lock(number)) &&
                start_server(xvfb, QString(":%1").arg(number), false)) {
                if (told) {
                    qInfo().noquote() << QString("AppUnderTest: display :%1 came free after %2 s")
                                             .arg(number)
                                             .arg(waited.elapsed() / 1000.0, 0, 'f', 1);
                }
                return true;
            }
        }
        const qint64 left = display_wait_ms - waited.elapsed();
        if (left <= 0) {
            break;
        }
        if (!told) {
            qInfo().noquote() << QString("AppUnderTest: every display in %1=%2 is taken; "
                                         "waiting up to %3 s for one to come free")
                                     .arg(test_displays_variable, range_text)
                                     .arg(display_wait_ms / 1000.0, 0, 'f', 1);
            told = true;
        }
        release.wait(int(left));
    }
    qWarning() << "AppUnderTest: no free X display in" << test_displays_variable << range_text
               << "within" << display_wait_ms / 1000.0 << "s";
    return false;
}

bool AppUnderTest::start_server(const QString& xvfb, const QString& display, bool report) {
    xvfb_ = std::make_unique<OrphanSafeProcess>();
    // Its warnings go to a file: a pipe that nobody reads could block the server.
    const QString server_log = runtime_dir_->filePath("xvfb.log");
    xvfb_->setStandardErrorFile(server_log);
    // The server writes its display number to fd 1 once it accepts connections; given a
    // number that is taken, it ends instead.
    QStringList arguments;
    if (!display.isEmpty()) {
        arguments << display;
    }
    // -noreset: the X resources loaded before the program stay.
    arguments << QStringList{"-displayfd",
                             "1",
                             "-screen",
                             "0",
                             display_setup_.screen,
                             "-dpi",
                             QString::number(display_setup_.dpi),
                             "-nolisten",
                             "tcp",
                             "-noreset"};
    xvfb_->start(xvfb, arguments);
    QElapsedTimer timer;
    timer.start();
    QByteArray number;
    while (!number.contains('\n') && timer.elapsed() < server_start_timeout_ms &&
           xvfb_->state() != QProcess::NotRunning) {
        xvfb_->waitForReadyRead(200);
        number += xvfb_->readAllStandardOutput();
    }
    bool ok = false;
    number.trimmed().toInt(&ok);
    if (!number.contains('\n') || !ok) {
        if (report) {
            QFile log(server_log);
            log.open(QIODevice::ReadOnly);
            qWarning() << "AppUnderTest: Xvfb gave no display number:" << log.readAll();
        }
        end_process(xvfb_.get(), 5000);
        return false;
    }
    display_ = ":" + QString::fromLatin1(number.trimmed());
    return true;
}

bool AppUnderTest::start_window_manager() {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) {
        qWarning() << "AppUnderTest: openbox is not installed";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    // Its own configuration home, so that nothing of the user's changes its frames.
    env.insert("XDG_CONFIG_HOME", runtime_dir_->filePath("wm-config"));
    window_manager_ = std::make_unique<OrphanSafeProcess>();
    window_manager_->setProcessEnvironment(env);
    window_manager_->setStandardOutputFile(QProcess::nullDevice());
    window_manager_->setStandardErrorFile(runtime_dir_->filePath("openbox.log"));
    window_manager_->start(openbox, {"--sm-disable"});
    // It manages the screen once it has announced itself on the root window.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < server_start_timeout_ms &&
           window_manager_->state() != QProcess::NotRunning) {
        QByteArray check;
        if (run_x_client("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &check) &&
            check.contains("window id")) {
            return true;
        }
        QThread::msleep(100);
    }
    qWarning() << "AppUnderTest: openbox did not start";
    return false;
}

qint64 AppUnderTest::pid() const {
    return program_ ? program_->processId() : 0;
}

QString AppUnderTest::probe_path() const {
    return runtime_dir_->filePath("window-probe");
}

QJsonObject AppUnderTest::window_state() const {
    // In short steps, draining the program's pipes meanwhile: a program blocked on a full
    // pipe could not answer.
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    QByteArray answer;
    while (!answer.endsWith('\n') && timer.elapsed() < x_client_timeout_ms) {
        collect();
        if (socket.state() == QLocalSocket::UnconnectedState) {
            socket.connectToServer(probe_path());
            if (!socket.waitForConnected(200)) {
                QThread::msleep(50); // not listening yet
                continue;
            }
        }
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    collect();
    return QJsonDocument::fromJson(answer).object();
}

bool AppUnderTest::started() const {
    return started_;
}

void AppUnderTest::collect() const {
    if (!program_) {
        return;
    }
    // A zero wait drains whatever the pipes hold without blocking.
    while (program_->state() != QProcess::NotRunning && program_->waitForReadyRead(0)) {
    }
    output_ += program_->readAllStandardOutput();
    pending_error_ += program_->readAllStandardError();
    read_log_pipe(0);
    int end;
    while ((end = pending_error_.indexOf('\n')) >= 0) {
        error_lines_ << QString::fromUtf8(pending_error_.left(end));
        pending_error_.remove(0, end + 1);
    }
    if (program_->state() == QProcess::NotRunning && !pending_error_.isEmpty()) {
        error_lines_ << QString::fromUtf8(pending_error_);
        pending_error_.clear();
    }
}

int AppUnderTest::wait_for_log(const QString& fragment, int timeout_ms, int from) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        collect();
        for (int i = std::max(from, 0); i < error_lines_.size(); ++i) {
            if (error_lines_[i].contains(fragment)) {
                return i;
            }
        }
        const qint64 left = timeout_ms - timer.elapsed();
        if (!program_ || program_->state() == QProcess::NotRunning || left <= 0) {
            return -1;
        }
        const int slice = int(std::min<qint64>(left, 200));
        if (log_pipe_ >= 0) {
            read_log_pipe(slice);
        } else {
            program_->setReadChannel(QProcess::StandardError);
            program_->waitForReadyRead(slice);
        }
    }
}

void AppUnderTest::read_log_pipe(int wait_ms) const {
    if (log_pipe_ < 0) {
        return;
    }
    pollfd readable{log_pipe_, POLLIN, 0};
    if (wait_ms > 0 && ::poll(&readable, 1, wait_ms) <= 0) {
        return;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(log_pipe_, buffer, sizeof buffer)) > 0) {
        pending_error_.append(buffer, int(n));
    }
    // After the program's end the pipe only reports its end; poll would not wait any more.
    if (n == 0 && wait_ms > 0) {
        QThread::msleep(std::min(wait_ms, 50));
    }
}

QStringList AppUnderTest::log() const {
    collect();
    return error_lines_;
}

QString AppUnderTest::standard_output() const {
    collect();
    return QString::fromUtf8(output_);
}

bool AppUnderTest::run_x_client(const QString& program, const QStringList& arguments,
                                QByteArray* output) const {
    if (display_.isEmpty()) {
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    OrphanSafeProcess client;
    client.setProcessEnvironment(env);
    client.start(program, arguments);
    if (!client.waitForStarted(x_client_timeout_ms)) {
        qWarning() << "AppUnderTest: cannot start" << program << client.errorString();
        return false;
    }
    // The program keeps writing meanwhile; its pipes must not fill up.
    QElapsedTimer timer;
    timer.start();
    while (!client.waitForFinished(200)) {
        collect();
        if (timer.elapsed() > x_client_timeout_ms) {
            qWarning() << "AppUnderTest: no answer from" << program << arguments;
            client.kill();
            client.waitForFinished(5000);
            return false;
        }
    }
    if (output) {
        *output = client.readAllStandardOutput();
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        qWarning() << "AppUnderTest:" << program << arguments
                   << "failed:" << client.readAllStandardError();
        return false;
    }
    return true;
}

QString AppUnderTest::window_named(const QString& title) {
    QByteArray ids;
    if (!run_x_client("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
                      &ids)) {
        return {};
    }
    return QString::fromLatin1(ids).section('\n', 0, 0).trimmed();
}

QString AppUnderTest::main_window() {
    if (window_id_.isEmpty()) {
        window_id_ = window_named(window_title_);
    }
    return window_id_;
}

namespace {

// One value of xwininfo's output, e.g. "Absolute upper-left X" or "Parent window id".
QString xwininfo_value(const QByteArray& output, const QString& key) {
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        if (text.startsWith(key + ":")) {
            return text.mid(key.size() + 1).trimmed();
        }
    }
    return {};
}

QRect xwininfo_rect(const QByteArray& output) {
    return QRect(xwininfo_value(output, "Absolute upper-left X").toInt(),
                 xwininfo_value(output, "Absolute upper-left Y").toInt(),
                 xwininfo_value(output, "Width").toInt(), xwininfo_value(output, "Height").toInt());
}

} // namespace

AppUnderTest::Framed AppUnderTest::framed_window(const QString& title) {
    Framed framed;
    QString window = window_named(title);
    QByteArray info;
    if (window.isEmpty() || !run_x_client("xwininfo", {"-id", window}, &info)) {
        return framed;
    }
    framed.client = xwininfo_rect(info);
    // Up the tree to the window just below the root: the frame the window manager drew.
    for (int depth = 0; depth < 10; ++depth) {
        QByteArray tree;
        if (!run_x_client("xwininfo", {"-tree", "-id", window}, &tree)) {
            return {};
        }
        const QString root = xwininfo_value(tree, "Root window id").section(' ', 0, 0);
        const QString parent = xwininfo_value(tree, "Parent window id").section(' ', 0, 0);
        if (parent.isEmpty() || parent == root) {
            break;
        }
        window = parent;
    }
    if (!run_x_client("xwininfo", {"-id", window}, &info)) {
        return {};
    }
    framed.frame = xwininfo_rect(info);
    return framed;
}

QRect AppUnderTest::work_area() {
    QByteArray output;
    if (!run_x_client("xprop", {"-root", "_NET_WORKAREA"}, &output)) {
        return {};
    }
    // _NET_WORKAREA(CARDINAL) = x, y, width, height[, ... for further desktops]
    const QStringList values = QString::fromLatin1(output).section('=', 1).split(',');
    if (values.size() < 4) {
        return {};
    }
    return QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(),
                 values[2].trimmed().toInt(), values[3].trimmed().toInt());
}

QString AppUnderTest::main_window_property(const QString& name, int bytes) {
    const QString window = main_window();
    QByteArray output;
    if (window.isEmpty() ||
        !run_x_client("xprop", {"-id", window, "-notype", "-len", QString::number(bytes), name},
                      &output)) {
        return {};
    }
    return QString::fromLatin1(output).trimmed();
}

bool AppUnderTest::click_install_button() {
    const QString window = main_window();
    QByteArray geometry;
    if (window.isEmpty() ||
        !run_x_client("xdotool", {"getwindowgeometry", "--shell", window}, &geometry)) {
        return false;
    }
    int width = 0;
    for (const QByteArray& line : geometry.split('\n')) {
        if (line.startsWith("WIDTH=")) {
            width = line.mid(6).toInt();
        }
    }
    if (width <= 0) {
        return false;
    }
    // The window is design_window_width design pixels wide, scaled by its dpi factor.
    const double scale = double(width) / design_window_width;
    const int x = truncated(design_button_rect.x() * scale) +
                  truncated(design_button_rect.width() * scale) / 2;
    const int y = truncated(design_button_rect.y() * scale) +
                  truncated(design_button_rect.height() * scale) / 2;
    return run_x_client("xdotool", {"mousemove", "--window", window, QString::number(x),
                                    QString::number(y), "click", "1"});
}

bool AppUnderTest::press_key(const QString& xdotool_key) {
    // A window found as it is mapped may not take the focus yet (X answers BadMatch, and
    // xdotool ends before the key): it is looked up and focused again until it does.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QString window = main_window();
        if (window.isEmpty()) {
            return false;
        }
        // Without a window manager the focus stays where it is put.
        if (run_x_client("xdotool", {"windowfocus", "--sync", window, "key", xdotool_key})) {
            return true;
        }
        if (timer.elapsed() > x_client_timeout_ms) {
            return false;
        }
        window_id_.clear();
    }
}

bool AppUnderTest::answer_stop_question(const QString& button_text, int wait_ms) {
    if (wait_for_log("Stop asked during an upgrade", wait_ms) < 0) {
        return false;
    }
    QJsonObject question;
    QElapsedTimer timer;
    timer.start();
    // Asked, then shown: the probe answers from the program's event loop.
    while (!question.value("visible").toBool() && timer.elapsed() < wait_ms) {
        question = window_state().value("stop_question").toObject();
    }
    for (const QJsonValue& value : question.value("buttons").toArray()) {
        const QJsonObject button = value.toObject();
        if (button.value("text").toString() == button_text) {
            return click_in_window(question.value("title").toString(),
                                   QPoint(button.value("x").toInt(), button.value("y").toInt()));
        }
    }
    return false;
}

bool AppUnderTest::click_in_window(const QString& title, const QPoint& at) {
    // xdotool takes the name as an extended regular expression.
    QString name;
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c)) {
            name += '\\';
        }
        name += c;
    }
    const QString window = window_named(name);
    return !window.isEmpty() &&
           run_x_client("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                    QString::number(at.y()), "click", "1"});
}

bool AppUnderTest::close_main_window() {
    const QString window = main_window();
    return !window.isEmpty() && run_x_client(QStringLiteral(VELANTO_X_CLOSE_WINDOW), {window});
}

bool AppUnderTest::send_signal(int signal_number) {
    return program_ && program_->state() != QProcess::NotRunning &&
           ::kill(pid_t(program_->processId()), signal_number) == 0;
}

void AppUnderTest::close_log_pipe() {
    collect();
    if (log_pipe_ >= 0) {
        ::close(log_pipe_);
        log_pipe_ = -1;
    }
}

int AppUnderTest::wait_for_exit(int timeout_ms) {
    if (!program_ || !started_) {
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    while (program_->state() != QProcess::NotRunning && !program_->waitForFinished(200)) {
        collect();
        if (timer.elapsed() > timeout_ms) {
            return -1;
        }
    }
    collect();
    repeat_sanitizer_lines();
    exit_code_ = program_->exitStatus() == QProcess::NormalExit ? program_->exitCode() : -1;
    return exit_code_;
}

void AppUnderTest::repeat_sanitizer_lines() {
    if (sanitizer_lines_repeated_) {
        return;
    }
    sanitizer_lines_repeated_ = true;
    // A sanitized build's report at the program's exit would otherwise hide in its log: the
    // test's output then shows why its exit status is wrong.
    static const QRegularExpression report("Sanitizer|runtime error:|Tracer caught signal");
    for (const QString& line : std::as_const(error_lines_)) {
        if (line.contains(report)) {
            qWarning().noquote() << "AppUnderTest: the program's sanitizer said:" << line;
        }
    }
}

bool AppUnderTest::screenshot(const QString& png_path) {
    QFile::remove(png_path);
    const QString window = main_window();
    if (!run_x_client("import", {"-window", window.isEmpty() ? "root" : window, png_path})) {
        return false;
    }
    return !QImage(png_path).isNull();
}

bool AppUnderTest::screenshot_screen(const QString& png_path) {
    QFile::remove(png_path);
    return run_x_client("import", {"-window", "root", png_path}) && !QImage(png_path).isNull();
}

int AppUnderTest::finish(int timeout_ms) {
    if (!program_ || !started_) {
        return -1;
    }
    if (program_->state() != QProcess::NotRunning) {
        program_->terminate();
        // Waiting in steps keeps draining the pipes, so a chatty shutdown cannot block.
        QElapsedTimer timer;
        timer.start();
        while (!program_->waitForFinished(200)) {
            collect();
            if (timer.elapsed() > timeout_ms) {
                qWarning() << "AppUnderTest: the program did not end within" << timeout_ms
                           << "ms of SIGTERM; killed. Its log ends with:"
                           << error_lines_.mid(std::max(0, int(error_lines_.size()) - 15));
                program_->kill();
                program_->waitForFinished(5000);
                collect();
                return exit_code_ = -1;
            }
        }
    }
    collect();
    repeat_sanitizer_lines();
    if (program_->exitStatus() != QProcess::NormalExit) {
        qWarning() << "AppUnderTest: the program crashed. Its log ends with:"
                   << error_lines_.mid(std::max(0, int(error_lines_.size()) - 15));
        return exit_code_ = -1;
    }
    return exit_code_ = program_->exitCode();
}

QString AppUnderTest::display() const {
    return display_;
}

QString velanto_upgrade_path() {
    return QStringLiteral(VELANTO_UPGRADE_PROGRAM);
}
