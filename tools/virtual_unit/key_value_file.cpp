/*
 * Moves text values between a map and a file of key=value lines: load() parses it, the getters
 * fall back when a value is missing, and save() writes the map in key order, without the comments
 * and other lines that load() skipped.
 */
#include "key_value_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vunit {

KeyValues KeyValues::load(const std::string& path) {
    KeyValues result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        // Split at the first equals sign, so a=b=c gives b=c for a; spaces are kept and a repeated
        // key takes its last value.
        result.values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

bool KeyValues::save(const std::string& path) const {
    std::ostringstream text;
    for (const auto& [key, value] : values_)
        text << key << '=' << value << '\n';
    // The process id keeps two writing processes apart, and staying in the same directory lets
    // rename() replace the file in one step.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string KeyValues::text(const std::string& key, const std::string& fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
}

int64_t KeyValues::number(const std::string& key, int64_t fallback) const {
    const auto found = values_.find(key);
    if (found == values_.end() || found->second.empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts 0x10 as 16, but also reads 010 as octal 8; 12k is malformed because parsing
    // stops at the k.
    const long long value = std::strtoll(found->second.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return fallback;
    return value;
}

void KeyValues::set(const std::string& key, const std::string& value) {
    values_[key] = value;
}

void KeyValues::set(const std::string& key, int64_t value) {
    values_[key] = std::to_string(value);
}

void KeyValues::set_hex(const std::string& key, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    values_[key] = text;
}

} // namespace vunit
