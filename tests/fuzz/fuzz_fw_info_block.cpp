#include "fw_info.h"
#include "quiet_log.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// The first bytes of a unit's flash, or a whole firmware image.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const Device::FW_Info info = Device::make_FW_Info(bytes);
    (void)QString(info);
    // Every text field of the input, wherever it starts, cut short by the end or not.
    for (int pos = 0; pos < bytes.size() && pos < 64; ++pos) {
        (void)Device::get_string(bytes, pos);
    }
    (void)Device::get_string(bytes, bytes.size());
    return 0;
}
