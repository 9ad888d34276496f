#pragma once

#include <QString>

namespace DFU {

// True when dfu-util's standard error holds its warning that it found a 0483:df11 device but
// may not open it, as it prints while probing when libusb_open fails for lack of permission:
//   "dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)"
// dfu-util then leaves that device out of its listing and still exits 0.
bool is_access_warning(const QString& error_text);

} // namespace DFU
