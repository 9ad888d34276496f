/*
 * Turns a DfuSe memory map string into a list of contiguous sectors, then answers which sector
 * holds an address and whether a range permits an access. parse moves one cursor through the name,
 * and a deviation from the expected form gives an empty layout instead of a partial one. allows
 * hops from sector to sector through sector_at.
 */
#include "memory_layout.h"

#include <cctype>
#include <cstdlib>

namespace vunit {

namespace {

// On success pos moves to the first character after the number, where parse expects the separator.
// Without digits pos stays put.
bool read_number(const std::string& text, size_t& pos, int base, unsigned long& value) {
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    value = std::strtoul(begin, &end, base);
    if (end == begin)
        return false;
    pos += static_cast<size_t>(end - begin);
    return true;
}

} // namespace

MemoryLayout MemoryLayout::parse(const std::string& name) {
    MemoryLayout layout;
    const size_t address_start = name.find("/0x");
    if (name.empty() || name[0] != '@' || address_start == std::string::npos)
        return {};
    size_t pos = address_start + 3;
    unsigned long base = 0;
    if (!read_number(name, pos, 16, base) || pos >= name.size() || name[pos] != '/')
        return {};
    ++pos;

    uint64_t address = base;
    while (pos < name.size()) {
        unsigned long count = 0;
        unsigned long size = 0;
        if (!read_number(name, pos, 10, count) || pos >= name.size() || name[pos] != '*')
            return {};
        ++pos;
        if (!read_number(name, pos, 10, size) || pos >= name.size())
            return {};
        // An optional multiplier; a blank instead of one means bytes.
        const char multiplier = name[pos];
        if (multiplier == 'K' || multiplier == 'M' || multiplier == 'B') {
            size *= multiplier == 'K' ? 1024 : multiplier == 'M' ? 1024 * 1024 : 1;
            ++pos;
        }
        while (pos < name.size() && name[pos] == ' ')
            ++pos;
        if (pos >= name.size() || name[pos] < 'a' || name[pos] > 'g' || count == 0 || size == 0)
            return {};
        // The low three bits of the letter are the Access flags: 'g' is 0x67, giving 7 (all
        // three), and 'e' is 0x65, giving 5 (readable and writable).
        const auto access = static_cast<uint8_t>(name[pos] & 7);
        ++pos;
        for (unsigned long i = 0; i < count; ++i) {
            // The 64-bit address lets a region end exactly at 4 GiB, while each sector start still
            // fits 32 bits.
            if (address + size > 0x100000000ull)
                return {};
            layout.sectors_.push_back(
                {static_cast<uint32_t>(address), static_cast<uint32_t>(size), access});
            address += size;
        }
        if (pos < name.size() && name[pos] != ',')
            return {};
        if (pos < name.size())
            ++pos;
    }
    if (layout.sectors_.empty())
        return {};
    layout.base_ = static_cast<uint32_t>(base);
    layout.size_ = static_cast<uint32_t>(address - base);
    return layout;
}

const Sector* MemoryLayout::sector_at(uint32_t address) const {
    // Subtracting the start avoids computing start + size, which wraps to 0 for a sector ending at
    // 4 GiB.
    for (const Sector& sector : sectors_)
        if (address >= sector.start && address - sector.start < sector.size)
            return &sector;
    return nullptr;
}

bool MemoryLayout::allows(uint32_t address, uint32_t length, Access access) const {
    // 64-bit positions keep a range that reaches 4 GiB from wrapping. A zero length is allowed
    // without a sector lookup.
    uint64_t next = address;
    const uint64_t end = uint64_t(address) + length;
    while (next < end) {
        const Sector* sector = sector_at(static_cast<uint32_t>(next));
        if (!sector || !(sector->access & access))
            return false;
        next = uint64_t(sector->start) + sector->size;
    }
    return true;
}

} // namespace vunit
