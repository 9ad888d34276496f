/*
 * Builds a unit on disk: one memory file for each alternate setting, then its configuration, state
 * and faults. make_unit checks the request first, so a refused one leaves an existing unit
 * untouched. copy_unit reads the source into a NewUnit and goes through make_unit, which therefore
 * also checks the target number and the serial. Both change the bus state in memory, and the
 * caller has to save it.
 */
#include "unit_maker.h"

#include "dfuse_bootloader.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace vunit {

namespace {

// The option bytes of a fresh STM32F4 (read protection level 0, no write protection).
const std::vector<uint8_t> factory_option_bytes{0xef, 0xaa, 0x10, 0x55, 0xff, 0x0f, 0x00, 0xf0,
                                                0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Creates one level, so the root has to be made before the unit directory. An existing path counts
// as success, which lets a unit be replaced.
bool make_directory(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing here brings buffered write errors into the result; a failed open also ends up as
    // false.
    return bool(out.flush());
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The memory of one alternate setting: its factory content with `content` over its start.
std::vector<uint8_t> memory_image(int alternate, const std::vector<uint8_t>& content) {
    // The layout decides the file size, and content must not be longer, or the copy below runs
    // past the end. make_unit checks this for the firmware and the OTP block.
    std::vector<uint8_t> memory(layout_of(alternate).size(), 0xff);
    if (alternate == option_bytes_alternate)
        std::copy(factory_option_bytes.begin(), factory_option_bytes.end(), memory.begin());
    else if (alternate == device_feature_alternate)
        std::fill(memory.begin(), memory.end(), 0x00);
    std::copy(content.begin(), content.end(), memory.begin());
    return memory;
}

} // namespace

std::vector<uint8_t> otp_block_for_type(uint8_t type) {
    std::vector<uint8_t> block(otp_block_size, 0xff);
    // The eight elements not listed are zero-initialised and form the payload. Type 2 gives 11 47
    // 23 01 02 ff ff ff, then eight 00 bytes.
    const uint8_t record[16] = {0x11, 0x47, 0x23, 0x01, type, 0xff, 0xff, 0xff};
    std::copy(std::begin(record), std::end(record), block.begin());
    return block;
}

std::string make_unit(const VunitDir& dir, BusState& bus, const NewUnit& wanted) {
    if (wanted.unit < 1 || wanted.unit > max_units)
        return "unit numbers go from 1 to " + std::to_string(max_units);
    if (wanted.firmware.size() > layout_of(flash_alternate).size())
        return "the firmware image (" + std::to_string(wanted.firmware.size()) +
               " bytes) does not fit into the flash (" +
               std::to_string(layout_of(flash_alternate).size()) + " bytes)";
    if (wanted.otp.size() > layout_of(otp_alternate).size())
        return "the OTP block (" + std::to_string(wanted.otp.size()) +
               " bytes) is larger than the " + std::to_string(layout_of(otp_alternate).size()) +
               " bytes of OTP memory";
    if (wanted.config.alternates < 1 || wanted.config.alternates > max_alternates)
        return "a unit has 1 to " + std::to_string(max_alternates) + " alternate settings";
    // A USB string descriptor keeps its length in one byte and takes two bytes per character after
    // a two-byte header: 126 characters need 254 bytes, 127 would need 256.
    if (wanted.config.serial.size() > 126)
        return "a serial has at most 126 characters";

    if (!make_directory(dir.root()) || !make_directory(dir.unit_path(wanted.unit)))
        return "cannot create " + dir.unit_path(wanted.unit);
    // All the memory files are written, even when the configuration offers fewer alternate
    // settings.
    for (int alternate = 0; alternate < max_alternates; ++alternate) {
        const std::vector<uint8_t>& content = alternate == flash_alternate ? wanted.firmware
                                              : alternate == otp_alternate ? wanted.otp
                                                                           : std::vector<uint8_t>{};
        if (!write_file(dir.memory_path(wanted.unit, alternate), memory_image(alternate, content)))
            return "cannot write " + dir.memory_path(wanted.unit, alternate);
    }

    UnitRecord unit;
    unit.index = wanted.unit;
    unit.config = wanted.config;
    arrive(unit, bus);
    // This must follow arrive, which sets attached to true. A detached unit has therefore already
    // used up a device number.
    unit.state.attached = wanted.attached;
    if (!dir.save_config(unit) || !dir.save_unit(unit))
        return "cannot write the state of unit " + std::to_string(wanted.unit);
    return {};
}

std::string copy_unit(const VunitDir& dir, BusState& bus, int from, int to,
                      const std::string& serial) {
    if (!dir.has_unit(from))
        return "there is no unit " + std::to_string(from) + " to copy";
    NewUnit wanted;
    wanted.unit = to;
    wanted.config = dir.load_unit(from).config;
    wanted.config.serial = serial;
    // The source memory is held in full before make_unit writes a file.
    wanted.firmware = read_file(dir.memory_path(from, flash_alternate));
    wanted.otp = read_file(dir.memory_path(from, otp_alternate));
    wanted.attached = false;
    return make_unit(dir, bus, wanted);
}

} // namespace vunit
