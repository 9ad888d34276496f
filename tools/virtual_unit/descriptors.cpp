/*
 * Builds the unit's USB descriptors from shared constants, some as libusb structs and some as the
 * raw bytes a control transfer returns. The configuration is a single heap block whose inner
 * pointers refer back into the same block, so one free releases it all. It embeds a copy of the
 * DFU functional bytes that are also returned on their own, which keeps both answers identical. In
 * the raw forms 16-bit values go low byte first, as USB requires.
 */
#include "descriptors.h"

#include "unit_facts.h"

#include <cstdlib>
#include <cstring>

namespace vunit {

namespace {

constexpr uint8_t dfu_functional_type = 0x21;
constexpr uint8_t dfu_functional_length = 9;
// bitCanDnload | bitCanUpload | bitWillDetach, as the STM32 bootloader reports.
constexpr uint8_t dfu_attributes = 0x0b;
constexpr uint16_t detach_timeout_ms = 255;

} // namespace

libusb_device_descriptor device_descriptor() {
    // Fields left at zero still mean something: device class 0 tells the host to look for the
    // class in the interface descriptor.
    libusb_device_descriptor d{};
    d.bLength = LIBUSB_DT_DEVICE_SIZE;
    d.bDescriptorType = LIBUSB_DT_DEVICE;
    d.bcdUSB = 0x0200;
    d.bMaxPacketSize0 = max_packet_size0;
    d.idVendor = vendor_id;
    d.idProduct = product_id;
    d.bcdDevice = bcd_device;
    d.iManufacturer = string_manufacturer;
    d.iProduct = string_product;
    d.iSerialNumber = string_serial;
    d.bNumConfigurations = 1;
    return d;
}

std::vector<uint8_t> dfu_functional_descriptor() {
    return {dfu_functional_length,
            dfu_functional_type,
            dfu_attributes,
            uint8_t(detach_timeout_ms & 0xff),
            uint8_t(detach_timeout_ms >> 8),
            uint8_t(transfer_size & 0xff),
            uint8_t(transfer_size >> 8),
            uint8_t(bcd_dfu_version & 0xff),
            uint8_t(bcd_dfu_version >> 8)};
}

namespace {

// Everything one configuration descriptor points to, in one allocation; the configuration comes
// first so that its address is the block's.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor alternates[max_alternates];
    unsigned char functional[dfu_functional_length];
};

} // namespace

// The count must lie between 1 and max_alternates: the block has that many slots, and the last one
// used also receives the functional descriptor. Returns null when memory runs out.
libusb_config_descriptor* new_config_descriptor(int alternates) {
    // calloc leaves the endpoint pointers and the unused extra fields null.
    auto* block = static_cast<ConfigBlock*>(std::calloc(1, sizeof(ConfigBlock)));
    if (!block)
        return nullptr;
    const std::vector<uint8_t> functional = dfu_functional_descriptor();
    std::memcpy(block->functional, functional.data(), functional.size());

    for (int alt = 0; alt < alternates; ++alt) {
        libusb_interface_descriptor& a = block->alternates[alt];
        a.bLength = LIBUSB_DT_INTERFACE_SIZE;
        a.bDescriptorType = LIBUSB_DT_INTERFACE;
        a.bInterfaceNumber = 0;
        a.bAlternateSetting = uint8_t(alt);
        a.bNumEndpoints = 0;
        a.bInterfaceClass = LIBUSB_CLASS_APPLICATION; // 0xfe
        a.bInterfaceSubClass = 1;                     // device firmware upgrade
        a.bInterfaceProtocol = 2;                     // DFU mode
        a.iInterface = uint8_t(string_first_alternate + alt);
    }
    libusb_interface_descriptor& last = block->alternates[alternates - 1];
    last.extra = block->functional;
    last.extra_length = dfu_functional_length;

    block->interface.altsetting = block->alternates;
    block->interface.num_altsetting = alternates;

    libusb_config_descriptor& c = block->config;
    c.bLength = LIBUSB_DT_CONFIG_SIZE;
    c.bDescriptorType = LIBUSB_DT_CONFIG;
    // The length the descriptors would have on the wire, not the size of the block: two alternates
    // give 9 + 2 * 9 + 9 = 36.
    c.wTotalLength = uint16_t(LIBUSB_DT_CONFIG_SIZE + alternates * LIBUSB_DT_INTERFACE_SIZE +
                              dfu_functional_length);
    c.bNumInterfaces = 1;
    c.bConfigurationValue = 1;
    c.bmAttributes = 0xc0; // self-powered
    // Counted in units of 2 mA.
    c.MaxPower = 50;       // 100 mA
    c.interface = &block->interface;
    return &block->config;
}

void free_config_descriptor(libusb_config_descriptor* config) {
    std::free(config); // the configuration is the first member of its block
}

std::vector<uint8_t> string_descriptor(const std::string& text) {
    // The length byte covers the two header bytes and two per character, so ABC gives 8; it has
    // room for at most 126 characters.
    std::vector<uint8_t> bytes{uint8_t(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (const char c : text) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<uint8_t> language_descriptor() {
    return {4, LIBUSB_DT_STRING, uint8_t(language_en_us & 0xff), uint8_t(language_en_us >> 8)};
}

} // namespace vunit
