#pragma once

#include <QDebug>
#include <QString>
#include <vector>

// The parsed output of "dfu-util -l": which units are attached in the expected bootloader.
class DfuUtilParser {
public:
    enum Status : int {
        no_dfu_device = 0,        // no matching line, or a matching line without a serial
        one_dfu_device = 1,       // one serial on exactly four matching lines
        invalid_dfu_device = 2,   // one serial on another number of matching lines
        multiple_dfu_devices = 3, // more than one serial
    };

    // Lines of the bootloader of our vendor and product; anchored at the line start.
    static const QString prefix_RE;
    // Capture group 1 is the serial, hexadecimal digits only.
    static const QString extract_serial_RE;

    explicit DfuUtilParser(const QString& listing);

    Status status = no_dfu_device;
    std::vector<QString> serials; // in order of appearance, direct repeats dropped
    int device_count = 0;         // stays 0 when parsing stopped at a line without a serial

    // The enumerator's name; empty for a value outside the enumeration.
    QString status_as_string() const;
};

namespace DFU {

// One usable unit as listed.
struct DeviceItem {
    QString serial;

    operator QString() const;
};

struct ScanResult {
    int status = 1; // 0 only when exactly one usable unit is attached
    std::vector<DeviceItem> devices;

    operator QString() const;
};

QDebug operator<<(QDebug debug, const DeviceItem& item);
QDebug operator<<(QDebug debug, const ScanResult& result);

// Classifies a listing that has already been obtained.
ScanResult scan_for_devices(QString listing);

// Runs "dfu-util -d 0483 -l" and classifies its output; a failed run finds no unit.
ScanResult make_scan();

} // namespace DFU
