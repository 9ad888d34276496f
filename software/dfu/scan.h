#pragma once

#include "command.h"

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <vector>

// The parsed output of "dfu-util -l": which units are attached in the expected bootloader.
class DfuUtilParser {
public:
    enum Status : int {
        no_dfu_device = 0,        // no matching line, or one without a usable serial
        one_dfu_device = 1,       // one unit on exactly four matching lines
        invalid_dfu_device = 2,   // one unit on another number of matching lines
        multiple_dfu_devices = 3, // more than one unit: serials, or one serial on two ports
    };

    // Lines of the bootloader of our vendor and product; anchored at the line start.
    static const QString prefix_RE;
    // Capture group 1 is the serial: the rest of the line between serial=" and the final
    // quote. A serial that dfu-util's -S cannot name safely makes the line unusable.
    static const QString extract_serial_RE;

    explicit DfuUtilParser(const QString& listing);

    Status status = no_dfu_device;
    std::vector<QString> serials;     // one per unit (serial and port), in order of appearance,
                                      // direct repeats dropped
    std::vector<QString> paths;       // the USB path of each unit; empty if the listing has none
    std::vector<QString> ports;       // the path, or the device number where there is none
    int device_count = 0;             // stays 0 when parsing stopped at a line without a serial
    bool line_without_serial = false; // parsing stopped at a unit whose serial is unreadable

    // The enumerator's name; empty for a value outside the enumeration.
    QString status_as_string() const;
};

namespace DFU {

// A serial by which dfu-util's -S can name the unit and no other: not empty, not dfu-util's
// "UNKNOWN" for a serial it could not read, without the comma that -S takes as the split
// between two serials, and without control characters.
bool is_usable_serial(const QString& serial);

// A USB string descriptor holds at most 126 characters.
constexpr int longest_usb_serial = 126;

// One usable unit as listed.
struct DeviceItem {
    QString serial;
    QString path; // dfu-util's USB path (path="1-1"); empty when the listing had none

    // dfu-util's options that make it refuse every other unit: -S serial, and -p path
    // when the path is known.
    QStringList selector_arguments() const;
    bool operator==(const DeviceItem& other) const {
        return serial == other.serial && path == other.path;
    }
    bool operator!=(const DeviceItem& other) const { return !(*this == other); }

    operator QString() const;
};

// Why a listing does not show exactly one usable unit.
enum class ListingIssue : int {
    none = 0,                  // exactly one usable unit
    no_unit = 1,               // nothing of ours listed
    several_units = 2,         // more than one serial
    unready_unit = 3,          // a unit with another number of lines, or without a usable serial
    access_denied = 4,         // dfu-util may not open a 0483:df11 device
    list_failed = 5,           // the list command failed or was killed
    unit_busy = 6,             // the one unit is driven by another process (its unit lock is held);
                               // the worker finds it, never the scan itself
    tool_cannot_run = 7,       // dfu-util itself could not be started (say, from a folder that
                               // allows no programs to run)
    tool_not_proven = 8,       // not started: its working copy or its libusb's is not the program's
                               // own
    working_files_missing = 9, // dfu-util is gone from the working folder (deleted meanwhile)
    unit_lock_unusable = 10,   // the one unit's lock file cannot be opened or made by this user:
                               // the unit is not ours to drive; the worker finds it
};

struct ScanResult {
    int status = 1; // 0 only when exactly one usable unit is attached
    std::vector<DeviceItem> devices;
    ListingIssue issue = ListingIssue::no_unit;

    operator QString() const;
};

QDebug operator<<(QDebug debug, const DeviceItem& item);
QDebug operator<<(QDebug debug, const ScanResult& result);

// Classifies a listing that has already been obtained.
ScanResult scan_for_devices(QString listing);

// Classifies a finished list command: its exit code, listing and standard error. A unit
// that dfu-util may not open makes the listing unusable, whatever else it shows.
ScanResult scan_of_list_result(const CommandResult& listed);

// Runs "dfu-util -d 0483 -l" and classifies it; a failed run finds no unit.
ScanResult make_scan(const RunOptions& options = {});

} // namespace DFU

Q_DECLARE_METATYPE(DFU::ListingIssue)
