#pragma once

#include <cstdint>
#include <string>

// What the virtual unit looks like on the bus: an STM32-class DfuSe bootloader.
namespace vunit {

constexpr uint16_t vendor_id = 0x0483;
constexpr uint16_t product_id = 0xdf11;
constexpr uint16_t bcd_device = 0x2200;
constexpr uint16_t bcd_dfu_version = 0x011a;
constexpr uint16_t transfer_size = 2048;
constexpr uint8_t max_packet_size0 = 64;
constexpr uint8_t bus_number = 1;

constexpr int max_alternates = 4;
constexpr int max_units = 9;
constexpr int first_devnum = 5;

constexpr uint32_t flash_base = 0x08000000;
constexpr int default_return_delay_ms = 3000;
constexpr int default_poll_ms = 1;

// One alternate setting of the DFU interface: its string name (the DfuSe memory map) and the
// file in the unit's directory that holds its memory.
struct AlternateFacts {
    const char* name;
    const char* memory_file;
};

constexpr AlternateFacts alternates[max_alternates] = {
    {"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg", "flash.bin"},
    {"@Option Bytes  /0x1FFFC000/01*016 e", "option_bytes.bin"},
    {"@OTP Memory /0x1FFF7800/01*512 e,01*016 e", "otp.bin"},
    {"@Device Feature/0xFFFF0000/01*004 e", "device_feature.bin"},
};

constexpr int flash_alternate = 0;
constexpr int option_bytes_alternate = 1;
constexpr int otp_alternate = 2;
constexpr int device_feature_alternate = 3;
constexpr uint32_t otp_block_size = 512;

// String descriptor indices.
constexpr uint8_t string_manufacturer = 1;
constexpr uint8_t string_product = 2;
constexpr uint8_t string_serial = 3;
constexpr uint8_t string_first_alternate = 4;
constexpr uint16_t language_en_us = 0x0409;

constexpr const char* manufacturer_name = "STMicroelectronics";
constexpr const char* product_name = "STM32  BOOTLOADER";

// Unit 1 has the serial of the unit on the bench; further units get serials of their own.
inline std::string default_serial(int unit) {
    static const char* const serials[] = {"206D32A3524E", "3A7F21B04C19", "1B2C3D4E5F60"};
    if (unit >= 1 && unit <= 3)
        return serials[unit - 1];
    return "0000000000" + std::to_string(10 + unit);
}

} // namespace vunit
