#pragma once

#include <QObject>
#include <QString>
#include <memory>

// How a bench learns that units may have come or gone: udev's events of the bootloader's
// USB devices where udev runs, else a listing every second.
namespace cli {

class BusWatch : public QObject {
    Q_OBJECT
public:
    enum class Method { udev, polling };
    virtual Method method() const = 0;

signals:
    // The bus may have changed: list it. udev tells what happened ("add", "remove") and at
    // which USB path ("1-1.2"); the polling tells neither.
    void changed(const QString& action, const QString& usb_path);
};

// "udev" or "polling", as the bench's header and JSON name them.
QString method_name(BusWatch::Method method);

// True for udev's PRODUCT property of the DfuSe bootloader: "483/df11/2200" (vendor, product
// and release in hexadecimal, without leading zeros).
bool is_bootloader_product(const QString& product);

// One line of udev's events as the stand-in file holds them: ACTION PRODUCT DEVPATH, e.g.
// "add 483/df11/2200 /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2". True for an add or
// remove of the bootloader.
bool is_bootloader_event_line(const QString& line);
// The action and USB path of such a line: the last part of its DEVPATH.
QString event_line_action(const QString& line);
QString event_line_usb_path(const QString& line);

// The udev monitor ("udev" events of the usb subsystem, on a socket notifier) where udev runs
// (/run/udev/control) and the monitor can be made; otherwise the listing every poll_ms.
// VELANTO_BENCH_DETECTION=polling chooses the polling, and VELANTO_BENCH_UDEV_EVENTS names a
// file (a FIFO) whose lines stand in for the monitor's events, for machines without udev.
std::unique_ptr<BusWatch> make_bus_watch(int poll_ms = 1000);

} // namespace cli
