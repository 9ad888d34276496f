#pragma once

#include "libusb_abi.h"

#include <cstdint>
#include <string>
#include <vector>

// The unit's USB descriptors, as libusb hands them to its callers.
namespace vunit {

libusb_device_descriptor device_descriptor();

// One configuration, one DFU interface with `alternates` alternate settings; the DFU functional
// descriptor follows the last of them, as on the real bootloader. Free with
// free_config_descriptor().
libusb_config_descriptor* new_config_descriptor(int alternates);
void free_config_descriptor(libusb_config_descriptor* config);

std::vector<uint8_t> dfu_functional_descriptor();
// A string descriptor (UTF-16LE) holding an ASCII text.
std::vector<uint8_t> string_descriptor(const std::string& text);
std::vector<uint8_t> language_descriptor();

} // namespace vunit
