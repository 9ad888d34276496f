#include "scan.h"

#include "command.h"

#include <QRegularExpression>
#include <QStringList>

const QString DfuUtilParser::prefix_RE = R"(^Found DFU: \[0483:df11\] ver=2200)";
const QString DfuUtilParser::extract_serial_RE = R"(serial=\"([0-9a-fA-F]+)\")";

namespace {

// A scan runs on every poll, so the expressions are compiled once per process. The
// function-local static makes the first construction thread-safe.
struct ListingExpressions {
    QRegularExpression prefix{DfuUtilParser::prefix_RE};
    QRegularExpression serial{DfuUtilParser::extract_serial_RE};

    ListingExpressions() {
        prefix.optimize();
        serial.optimize();
    }
};

const ListingExpressions& listing_expressions() {
    static const ListingExpressions expressions;
    return expressions;
}

} // namespace

DfuUtilParser::DfuUtilParser(const QString& listing) {
    const ListingExpressions& re = listing_expressions();
    int matched_lines = 0;

    for (const QString& line : listing.split("\n")) {
        if (!re.prefix.match(line).hasMatch()) {
            continue;
        }
        const QRegularExpressionMatch serial = re.serial.match(line);
        if (!serial.hasMatch()) {
            // A unit without a readable serial cannot be told apart from another one.
            qDebug() << line;
            status = no_dfu_device;
            return;
        }
        const QString value = serial.captured(1);
        if (serials.empty() || serials.back() != value) {
            serials.push_back(value);
        }
        ++matched_lines;
    }

    device_count = int(serials.size());
    if (serials.empty()) {
        status = no_dfu_device;
    } else if (serials.size() == 1) {
        // The bootloader shows one line per alternate setting, four in all.
        status = matched_lines == 4 ? one_dfu_device : invalid_dfu_device;
    } else {
        status = multiple_dfu_devices;
    }
}

QString DfuUtilParser::status_as_string() const {
    switch (status) {
    case no_dfu_device:
        return "no_dfu_device";
    case one_dfu_device:
        return "one_dfu_device";
    case invalid_dfu_device:
        return "invalid_dfu_device";
    case multiple_dfu_devices:
        return "multiple_dfu_devices";
    }
    return QString("");
}

namespace DFU {

DeviceItem::operator QString() const {
    return "DeviceItem: " + serial;
}

ScanResult::operator QString() const {
    QStringList listed;
    for (const DeviceItem& item : devices) {
        listed << item.serial;
    }
    return QString("ScanResult: status %1, devices [%2]").arg(status).arg(listed.join(", "));
}

QDebug operator<<(QDebug debug, const DeviceItem& item) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(item);
    return debug;
}

QDebug operator<<(QDebug debug, const ScanResult& result) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(result);
    return debug;
}

ScanResult scan_for_devices(QString listing) {
    const DfuUtilParser parser(listing);
    ScanResult result;
    for (const QString& serial : parser.serials) {
        result.devices.push_back(DeviceItem{serial});
    }
    result.status = parser.status == DfuUtilParser::one_dfu_device ? 0 : 1;
    return result;
}

ScanResult make_scan() {
    const CommandResult listed = run_command(list);
    if (listed.exit_code != 0) {
        return ScanResult{1, {}};
    }
    return scan_for_devices(listed.output);
}

} // namespace DFU
