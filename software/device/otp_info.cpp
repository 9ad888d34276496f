/*
 * Decodes an OTP block into product information and payload. A block of nothing but 0xFF is
 * reported as blank; otherwise the record at the last marker is checked for position and size
 * before it is read, and its type code then decides whether the result is valid.
 */
#include "otp_info.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace Device {

namespace {

constexpr char record_marker[] = "\x11\x47\x23\x01"; // 0x01234711, little-endian
constexpr int record_size = 16;
constexpr int record_alignment = 16;
// With the 16-byte alignment, the highest offset that passes is 496 (31 * 16).
constexpr int first_unusable_offset = 498;

bool is_blank(const QByteArray& block) {
    return std::all_of(block.begin(), block.end(), [](char byte) { return quint8(byte) == 0xFF; });
}

} // namespace

OTP_Info::operator QString() const {
    return QString("OTP info:\nMarker %1\nProduct: %2\n")
        .arg(valid ? "valid" : "invalid", QString(product));
}

OTP_Info make_OTP_Info(const QByteArray& block) {
    OTP_Info info;
    if (is_blank(block)) {
        info.blank = true;
        return info;
    }

    // Only the last marker counts; an earlier one is never tried in its place.
    const int offset = block.lastIndexOf(record_marker);
    // Markers at 32 and 40 give offset 40, and 40 % 16 is 8, so the block is rejected although 32
    // is aligned. The size test keeps the reads below inside the block.
    const bool usable = offset >= 0 && offset % record_alignment == 0 &&
                        offset < first_unusable_offset && block.size() - offset >= record_size;
    if (!usable) {
        return info;
    }

    const char* record = block.constData() + offset;
    info.product = make_ProductInfo(read_ProductInfoRaw(record + 4));
    std::memcpy(info.payload, record + 8, sizeof info.payload);

    info.valid = is_valid(info.product.type);
    if (info.valid && !is_known(info.product.type)) {
        qInfo() << "Unknown device type according to OTP info, " << QString(info.product);
        // is_valid() lets the type unknown through, so a code without a row is turned into invalid
        // here; raw_type still holds the stored code.
        info.product.type = invalid;
        info.valid = false;
    } else if (!info.valid) {
        qInfo() << "Device not used, has invalid info in its OTP info.";
    }
    return info;
}

OTP_Info make_OTP_Info(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return make_OTP_Info(file.readAll());
}

QDebug operator<<(QDebug debug, const OTP_Info& info) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(info);
    return debug;
}

} // namespace Device
