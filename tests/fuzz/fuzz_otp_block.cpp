/*
 * Decodes arbitrary bytes as an OTP block, then runs the text and product name conversions on the
 * result, whether or not it is valid.
 */
#include "otp_info.h"
#include "quiet_log.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// The OTP block a unit hands back (normally 512 bytes).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray block =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const Device::OTP_Info info = Device::make_OTP_Info(block);
    // A blank block holds no usable record, so valid and blank must exclude each other.
    if (info.valid && info.blank) {
        __builtin_trap();
    }
    (void)QString(info);
    (void)info.product_name();
    return 0;
}
