#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>
#include <utility>
#include <vector>

// Builds OTP blocks and firmware images from readable field values, for the decoder tests.
namespace block_builder {

inline QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

constexpr quint32 otp_marker = 0x01234711;
constexpr quint32 fw_begin_marker = 0x01234712;
constexpr quint32 fw_end_marker = 0x01234713;

// The four stored product bytes: type code, then the three reserved bytes.
inline QByteArray product(quint8 code, quint8 r1 = 0xFF, quint8 r2 = 0xFF, quint8 r3 = 0xFF) {
    return le32(quint32(code) | quint32(r1) << 8 | quint32(r2) << 16 | quint32(r3) << 24);
}

// Overwrites data at offset with piece, growing data with fill where needed.
inline QByteArray place(QByteArray data, int offset, const QByteArray& piece, char fill = '\0') {
    if (data.size() < offset + piece.size()) {
        data.append(QByteArray(offset + piece.size() - data.size(), fill));
    }
    data.replace(offset, piece.size(), piece);
    return data;
}

// A view of `size` bytes at `from` inside backing, which must outlive it. The bytes around the
// view are real memory with meaningful content, so a decoder that reads outside the view
// returns a wrong result instead of going unnoticed.
inline QByteArray view(const QByteArray& backing, int from, int size) {
    return QByteArray::fromRawData(backing.constData() + from, size);
}

// ---- OTP ----

struct OtpRecord {
    quint8 code = 3;
    quint8 reserved[3] = {0xFF, 0xFF, 0xFF};
    QByteArray payload = QByteArray::fromHex("0102030405060708");
};

inline QByteArray otp_record(const OtpRecord& record) {
    return le32(otp_marker) +
           product(record.code, record.reserved[0], record.reserved[1], record.reserved[2]) +
           record.payload.leftJustified(8, '\0', true);
}

// A block of 0xFF (never programmed) with the given records at their offsets.
inline QByteArray otp_block(const std::vector<std::pair<int, QByteArray>>& records,
                            int size = 512) {
    QByteArray block(size, char(0xFF));
    for (const auto& [offset, record] : records) {
        block = place(block, offset, record);
    }
    return block.left(size);
}

// ---- Firmware information ----

constexpr int field_size = 32;

// A text field: the text, a NUL, then `after` up to 32 bytes (the decoder ignores it).
inline QByteArray text_field(const QByteArray& text, char after = '\0') {
    QByteArray field = text + '\0';
    return field.leftJustified(field_size, after, true);
}

// A field of 32 bytes without any NUL.
inline QByteArray unterminated_field(char c = 'X') {
    return QByteArray(field_size, c);
}

struct FwBlock {
    QByteArray product = block_builder::product(3);
    QByteArray name = text_field("KAL40");
    QByteArray revision = text_field("C2");
    std::vector<std::pair<QByteArray, QByteArray>> details; // 32-byte key and value fields
    QByteArray before_end;                                  // raw bytes ahead of the end marker
};

inline QByteArray fw_block(const FwBlock& block) {
    QByteArray bytes = le32(fw_begin_marker) + block.product + block.name + block.revision;
    for (const auto& [key, value] : block.details) {
        bytes += key + value;
    }
    return bytes + block.before_end + le32(fw_end_marker);
}

// Filler for the bytes around a block; it cannot form a marker.
constexpr char image_fill = char(0xA5);

// An image of at least `size` bytes with the block at offset.
inline QByteArray image(int offset, const QByteArray& block, int size = 2048) {
    QByteArray data(size, image_fill);
    return place(data, offset, block, image_fill);
}

} // namespace block_builder
