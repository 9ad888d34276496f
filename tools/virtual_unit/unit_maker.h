#pragma once

#include "unit_store.h"

#include <cstdint>
#include <string>
#include <vector>

// Making units in the unit directory. The caller holds the directory's lock.
namespace vunit {

struct NewUnit {
    int unit = 1;
    std::vector<uint8_t> firmware; // raw image, placed at the start of the flash
    std::vector<uint8_t> otp;      // the OTP block (and, past 512 bytes, its lock bytes)
    UnitConfig config;
    bool attached = true;
};

// An OTP block as a unit leaves the factory: one record at offset 0 (marker 0x01234711, the
// product type, three reserved 0xFF bytes, eight zero payload bytes), the rest blank (0xFF).
std::vector<uint8_t> otp_block_for_type(uint8_t type);

// Creates the unit, or replaces it with a fresh one: memory, configuration, state, no faults.
// An error text, or an empty text on success.
std::string make_unit(const VunitDir& dir, BusState& bus, const NewUnit& wanted);

// A second unit just like `from` (same memory and configuration) but with its own serial;
// detached, so that it only appears when told to.
std::string copy_unit(const VunitDir& dir, BusState& bus, int from, int to,
                      const std::string& serial);

} // namespace vunit
