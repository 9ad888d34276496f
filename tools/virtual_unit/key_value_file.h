#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vunit {

// A small text file of "key=value" lines, readable and editable by a person. It is read whole
// and written whole (through a temporary file and a rename, so a reader never sees half of it).
class KeyValues {
public:
    // A missing or unreadable file gives no values.
    static KeyValues load(const std::string& path);
    bool save(const std::string& path) const;

    std::string text(const std::string& key, const std::string& fallback = {}) const;
    // Decimal, or hexadecimal with "0x"; the fallback for a missing or malformed value.
    int64_t number(const std::string& key, int64_t fallback) const;

    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, int64_t value);
    void set_hex(const std::string& key, uint32_t value);

    bool operator==(const KeyValues& other) const { return values_ == other.values_; }

private:
    std::map<std::string, std::string> values_;
};

} // namespace vunit
