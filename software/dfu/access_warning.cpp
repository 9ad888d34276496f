#include "access_warning.h"

#include <QRegularExpression>

namespace DFU {

bool is_access_warning(const QString& error_text) {
    // Other DFU devices on the bus, and other reasons to fail the open, are not ours to report.
    static const QRegularExpression warning(
        R"(Cannot open DFU device 0483:df11 found on devnum \d+ \(LIBUSB_ERROR_ACCESS\))",
        QRegularExpression::CaseInsensitiveOption);
    return warning.match(error_text).hasMatch();
}

} // namespace DFU
