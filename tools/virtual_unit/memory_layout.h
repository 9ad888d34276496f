#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vunit {

// What a sector allows, as the type letter of a DfuSe memory map encodes it ('a' to 'g').
enum Access : uint8_t { readable = 1, erasable = 2, writable = 4 };

struct Sector {
    uint32_t start;
    uint32_t size;
    uint8_t access;
};

// The memory map of one alternate setting, parsed from its DfuSe name such as
// "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg": one contiguous region from the
// base address, cut into sectors.
class MemoryLayout {
public:
    // An empty layout (no sectors) when the name is not a memory map of that form.
    static MemoryLayout parse(const std::string& alternate_name);

    uint32_t base() const { return base_; }
    uint32_t size() const { return size_; }
    const std::vector<Sector>& sectors() const { return sectors_; }

    const Sector* sector_at(uint32_t address) const;
    // True when every byte of [address, address + length) lies in sectors that allow `access`.
    bool allows(uint32_t address, uint32_t length, Access access) const;

private:
    uint32_t base_ = 0;
    uint32_t size_ = 0;
    std::vector<Sector> sectors_;
};

} // namespace vunit
