#pragma once

// Builds firmware images and OTP blocks of the flash units from readable field values,
// for the application's resources and for test fixtures.

#include <QByteArray>
#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace ImageGen {

// The firmware information block: begin marker, product bytes, name, revision, detail
// pairs, end marker. Text fields are 32 bytes, NUL-padded; a text of 32 bytes or more
// fills the field without a NUL (longer texts are cut at 32 bytes).
struct InfoBlock {
    quint8 type = 3;
    std::array<quint8, 3> reserved{0xFF, 0xFF, 0xFF};
    QString name = "KAL40";
    QString revision = "C2";
    std::vector<std::pair<QString, QString>> details{
        {"Date", "2019-03-14"},
        {"Time", "16:42:07"},
        {"Hash_main", "3f9c2a1e7b04"},
        {"Hash_drivers", "a81d5c03e9f2"},
        {"Hash_hal", "5e7700b1c4d8"},
        {"Hash_protocol", "c02b9f6a1d37"},
        {"Hash_ui", "91e4d8a2f60c"},
        {"Tag", "C2"},
        {"Toolchain", "arm-none-eabi-gcc 7.3.1"},
    };
};

// 72 + 64 * details.size() + 4 bytes.
QByteArray info_block(const InfoBlock& block);

// A raw image: a Cortex-M vector table at offset 0, deterministic code-like filler, and
// the information block at block_offset (none when block_offset is negative). The image
// is exactly `size` bytes; a block that does not fit is cut at the end of the image.
// change_byte_at >= 0 flips that one byte (XOR 0xFF), when it lies inside the image.
struct FirmwareOptions {
    InfoBlock info;
    int size = 402612;
    int block_offset = 428;
    int change_byte_at = -1;
};
QByteArray firmware_image(const FirmwareOptions& options = {});

// An OTP area of 512 bytes, 0xFF where nothing is written. Unless blank, it holds one
// 16-byte record (marker 11 47 23 01, type, reserved, payload) at `offset`; a record
// that does not fit is cut at the end, and an offset outside the area writes none.
struct OtpOptions {
    bool blank = false;
    quint8 type = 3;
    std::array<quint8, 3> reserved{0xFF, 0xFF, 0xFF};
    int offset = 0;
    std::array<quint8, 8> payload{};
};
QByteArray otp_block(const OtpOptions& options = {});

constexpr int otp_block_size = 512;
constexpr int text_field_size = 32;

} // namespace ImageGen
