/*
 * Turns USB plug activity into the one signal changed(), fed by a timer, by libudev's monitor or
 * by lines read from a file. make_bus_watch picks the source once and hands back the object;
 * nothing switches sources later. The two event sources pass on only an add or remove of the
 * bootloader, while the timer signals on each tick with empty strings, so a receiver has to list
 * the bus itself. They rest on Qt timers and socket notifiers, so signals come only while the
 * owning thread's event loop runs.
 */
#include "bench_watch.h"

#include "udev_library.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// Compared as numbers after hexadecimal parsing, so "483" and "0483" both match.
constexpr int bootloader_vendor = 0x0483;
constexpr int bootloader_product = 0xdf11;

class PollWatch : public BusWatch {
public:
    explicit PollWatch(int poll_ms) {
        // The first signal comes one interval after construction, not at once; units already
        // attached are not announced before that.
        connect(&timer_, &QTimer::timeout, this, [this] { emit changed(QString(), QString()); });
        timer_.start(poll_ms);
    }
    Method method() const override { return Method::polling; }

private:
    QTimer timer_;
};

// libudev's monitor of the usb devices; its socket is read whenever it is readable.
class UdevWatch : public BusWatch {
public:
    ~UdevWatch() override {
        // The notifier goes first because it watches the monitor's descriptor, which the unref
        // below may close. The null checks let make() drop a half-built watch at any step.
        delete notifier_;
        if (monitor_) {
            udev_library().monitor_unref(monitor_);
        }
        if (udev_) {
            udev_library().udev_unref(udev_);
        }
    }
    Method method() const override { return Method::udev; }

    // Null when udev does not run here or its monitor cannot be made.
    static std::unique_ptr<UdevWatch> make() {
        // The monitor listens to what the udev daemon sends out, so without a running daemon it
        // could be made and yet stay silent.
        if (!QFile::exists("/run/udev/control")) {
            return nullptr;
        }
        const UdevLibrary& lib = udev_library();
        if (!lib.complete()) {
            return nullptr;
        }
        std::unique_ptr<UdevWatch> watch(new UdevWatch);
        watch->udev_ = lib.udev_new();
        if (!watch->udev_) {
            return nullptr;
        }
        watch->monitor_ = lib.monitor_new_from_netlink(watch->udev_, "udev");
        // The filter has to be in place before receiving is enabled. Matching "usb_device" leaves
        // out the events of a device's interfaces, so one plug gives one add.
        if (!watch->monitor_ ||
            lib.monitor_filter_add_match(watch->monitor_, "usb", "usb_device") < 0 ||
            lib.monitor_enable_receiving(watch->monitor_) < 0) {
            return nullptr;
        }
        const int fd = lib.monitor_get_fd(watch->monitor_);
        if (fd < 0) {
            return nullptr;
        }
        watch->notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
        UdevWatch* self = watch.get();
        connect(watch->notifier_, &QSocketNotifier::activated, self, [self] { self->read(); });
        return watch;
    }

private:
    UdevWatch() = default;

    void read() {
        const UdevLibrary& lib = udev_library();
        // Several events may be queued behind one notification, so the loop goes on until the
        // monitor has no more to give.
        while (udev_device* device = lib.monitor_receive_device(monitor_)) {
            // These pointers belong to the device; what is needed later is copied into QStrings
            // before device_unref.
            const char* action = lib.device_get_action(device);
            const char* product = lib.device_get_property_value(device, "PRODUCT");
            const char* name = lib.device_get_sysname(device);
            const QString what = QString::fromLatin1(action ? action : "");
            const bool ours = (what == "add" || what == "remove") && product &&
                              is_bootloader_product(QString::fromLatin1(product));
            const QString usb_path = QString::fromLatin1(name ? name : "");
            lib.device_unref(device);
            if (ours) {
                emit changed(what, usb_path);
            }
        }
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

// The stand-in for the monitor: lines of events read from a file, usually a FIFO that a test
// writes into. Opened for reading and writing, so that a writer closing it is no end of file.
class EventFileWatch : public BusWatch {
public:
    ~EventFileWatch() override {
        delete notifier_;
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Method method() const override { return Method::udev; }

    static std::unique_ptr<EventFileWatch> make(const QString& path) {
        std::unique_ptr<EventFileWatch> watch(new EventFileWatch);
        // O_NONBLOCK lets the loop in read() end once the FIFO is drained instead of stalling the
        // event loop; O_CLOEXEC keeps the descriptor out of programs started later.
        watch->fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (watch->fd_ < 0) {
            return nullptr;
        }
        watch->notifier_ = new QSocketNotifier(watch->fd_, QSocketNotifier::Read);
        EventFileWatch* self = watch.get();
        connect(watch->notifier_, &QSocketNotifier::activated, self, [self] { self->read(); });
        return watch;
    }

private:
    EventFileWatch() = default;

    void read() {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            pending_.append(buffer, int(got));
        }
        int end;
        // Only whole lines are taken. A read that ends in "add 483/df" leaves that part in
        // pending_ until the rest and its newline arrive.
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            if (is_bootloader_event_line(line)) {
                emit changed(event_line_action(line), event_line_usb_path(line));
            }
        }
    }

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};

} // namespace

QString method_name(BusWatch::Method method) {
    return method == BusWatch::Method::udev ? "udev" : "polling";
}

// "483/df11/2200" splits into three parts, of which the first two must parse as hexadecimal and
// match; the release is ignored. A lone "483" is refused before parts[1] is touched.
bool is_bootloader_product(const QString& product) {
    const QStringList parts = product.split('/');
    if (parts.size() < 2) {
        return false;
    }
    bool vendor_ok = false;
    bool product_ok = false;
    const int vendor = parts[0].toInt(&vendor_ok, 16);
    const int model = parts[1].toInt(&product_ok, 16);
    return vendor_ok && product_ok && vendor == bootloader_vendor && model == bootloader_product;
}

bool is_bootloader_event_line(const QString& line) {
    const QStringList words = line.simplified().split(' ');
    return words.size() >= 2 && (words[0] == "add" || words[0] == "remove") &&
           is_bootloader_product(words[1]);
}

QString event_line_action(const QString& line) {
    return line.simplified().section(' ', 0, 0);
}

// The third word is cut at its last slash: "/devices/usb1/1-1/1-1.2" gives "1-1.2". A line without
// a third word gives an empty path.
QString event_line_usb_path(const QString& line) {
    return line.simplified().section(' ', 2, 2).section('/', -1);
}

std::unique_ptr<BusWatch> make_bus_watch(int poll_ms) {
    const QString stand_in = qEnvironmentVariable("VELANTO_BENCH_UDEV_EVENTS");
    if (!stand_in.isEmpty()) {
        if (auto watch = EventFileWatch::make(stand_in)) {
            return watch;
        }
    } else if (qEnvironmentVariable("VELANTO_BENCH_DETECTION") != "polling") {
        if (auto watch = UdevWatch::make()) {
            return watch;
        }
    }
    return std::make_unique<PollWatch>(poll_ms);
}

} // namespace cli
