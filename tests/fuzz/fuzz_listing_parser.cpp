#include "quiet_log.h"
#include "scan.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// dfu-util's listing, as the scan reads it on every poll.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString listing = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const DfuUtilParser parser(listing);
    const DFU::ScanResult result = DFU::scan_for_devices(listing);
    // One usable unit means exactly one serial, taken from the text.
    if (result.status == 0 && (result.devices.size() != 1 || parser.device_count != 1 ||
                               !listing.contains(result.devices[0].serial))) {
        __builtin_trap();
    }
    (void)parser.status_as_string();
    return 0;
}
