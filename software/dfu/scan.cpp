#include "scan.h"

#include "access_warning.h"
#include "command.h"
#include "run_fault.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

const QString DfuUtilParser::prefix_RE = R"(^Found DFU: \[0483:df11\] ver=2200)";
// The serial is the line's last field: everything between its opening quote and the quote
// that ends the line, whatever it holds (a quote of its own among it).
const QString DfuUtilParser::extract_serial_RE = R"(, serial=\"(.*)\"$)";

namespace {

// A scan runs on every poll, so the expressions are compiled once per process. The
// function-local static makes the first construction thread-safe.
struct ListingExpressions {
    QRegularExpression prefix{DfuUtilParser::prefix_RE};
    QRegularExpression serial{DfuUtilParser::extract_serial_RE};
    QRegularExpression path{R"(path=\"([^"]*)\")"};
    QRegularExpression devnum{R"(devnum=(\d+))"};

    ListingExpressions() {
        prefix.optimize();
        serial.optimize();
        path.optimize();
        devnum.optimize();
    }
};

const ListingExpressions& listing_expressions() {
    static const ListingExpressions expressions;
    return expressions;
}

} // namespace

namespace DFU {

bool is_usable_serial(const QString& serial) {
    if (serial.isEmpty() || serial == "UNKNOWN" || serial.contains(',')) {
        return false;
    }
    return std::none_of(serial.begin(), serial.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace DFU

DfuUtilParser::DfuUtilParser(const QString& listing) {
    const ListingExpressions& re = listing_expressions();
    int matched_lines = 0;

    for (const QString& line : listing.split("\n")) {
        if (!re.prefix.match(line).hasMatch()) {
            continue;
        }
        const QRegularExpressionMatch serial = re.serial.match(line);
        if (!serial.hasMatch() || !DFU::is_usable_serial(serial.captured(1))) {
            // A unit without a serial that names it cannot be told apart from another one.
            qDebug() << line;
            status = no_dfu_device;
            line_without_serial = true;
            return;
        }
        const QString value = serial.captured(1);
        const QString path = re.path.match(line).captured(1);
        // A unit is its serial on its port: two units with one serial are two units.
        const QString port = path.isEmpty() ? "devnum " + re.devnum.match(line).captured(1) : path;
        if (serials.empty() || serials.back() != value || ports.back() != port) {
            serials.push_back(value);
            paths.push_back(path);
            ports.push_back(port);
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

QStringList DeviceItem::selector_arguments() const {
    QStringList arguments{"-S", serial};
    if (!path.isEmpty()) {
        arguments << "-p" << path;
    }
    return arguments;
}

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

namespace {

ListingIssue issue_of(const DfuUtilParser& parser) {
    switch (parser.status) {
    case DfuUtilParser::one_dfu_device:
        return ListingIssue::none;
    case DfuUtilParser::multiple_dfu_devices:
        return ListingIssue::several_units;
    case DfuUtilParser::invalid_dfu_device:
        return ListingIssue::unready_unit;
    case DfuUtilParser::no_dfu_device:
        break;
    }
    return parser.line_without_serial ? ListingIssue::unready_unit : ListingIssue::no_unit;
}

} // namespace

ScanResult scan_for_devices(QString listing) {
    const DfuUtilParser parser(listing);
    ScanResult result;
    for (size_t i = 0; i < parser.serials.size(); ++i) {
        result.devices.push_back(DeviceItem{parser.serials[i], parser.paths[i]});
    }
    result.status = parser.status == DfuUtilParser::one_dfu_device ? 0 : 1;
    result.issue = issue_of(parser);
    return result;
}

ScanResult scan_of_list_result(const CommandResult& listed) {
    if (listed.tool_not_proven) {
        return {1, {}, ListingIssue::tool_not_proven};
    }
    if (!listed.start_error.isEmpty()) {
        return {1,
                {},
                classify_run_fault(listed) == RunFault::working_files_missing
                    ? ListingIssue::working_files_missing
                    : ListingIssue::tool_cannot_run};
    }
    // A unit that dfu-util may not open is left out of its listing: the one unit listed
    // may not be the only one attached.
    const bool access_denied = is_access_warning(listed.error);
    if (listed.exit_code != 0) {
        return {1, {}, access_denied ? ListingIssue::access_denied : ListingIssue::list_failed};
    }
    ScanResult result = scan_for_devices(listed.output);
    if (access_denied) {
        result.status = 1;
        result.issue = ListingIssue::access_denied;
    }
    return result;
}

ScanResult make_scan(const RunOptions& options) {
    return scan_of_list_result(run_command(list, {}, options));
}

} // namespace DFU
