#include "dfuse_bootloader.h"
#include "unit_maker.h"
#include "unit_store.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// The virtual unit's bootloader, fed control transfers as dfu-util (or anything else) could
// send them. Input: two bytes that choose the alternate and the armed faults, then transfers,
// each an 8-byte setup packet (request type, request, value, index, length, little-endian)
// followed, for a host-to-device transfer, by its data.
namespace {

struct Bench {
    QTemporaryDir root;
    vunit::VunitDir dir{root.path().toStdString()};
    vunit::UnitRecord fresh;
};

// Destroyed at exit, which removes its folder.
std::unique_ptr<Bench> bench;

uint16_t word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bench = std::make_unique<Bench>();
    vunit::BusState bus;
    vunit::NewUnit unit;
    unit.firmware.assign(4096, 0x5a);
    unit.otp = vunit::otp_block_for_type(3);
    unit.config.serial = "206D32A3524E";
    if (!vunit::make_unit(bench->dir, bus, unit).empty() || !bench->dir.save_bus(bus)) {
        std::abort();
    }
    bench->fresh = bench->dir.load_unit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    vunit::UnitRecord unit = bench->fresh; // the memory files carry over, the state does not
    unit.state.alternate = data[0] % unit.config.alternates;
    const uint8_t faults = data[1];
    unit.faults.stall = faults & 1;
    unit.faults.stall_timeout = faults & 2;
    unit.faults.stall_delay_ms = 0;
    unit.faults.stall_alternate = faults & 4 ? -1 : vunit::otp_alternate;
    unit.faults.corrupt_address = faults & 8 ? vunit::flash_base + (faults >> 4) : -1;
    unit.faults.vanish_after_bytes = faults & 16 ? faults : -1;
    unit.faults.no_serial = faults & 32;
    unit.faults.ignore_erase = faults & 64;
    // The top bit picks the other leaves, and with them the stalled download and the frozen
    // upload, on the part's typical timing.
    if (faults & 128) {
        unit.config.leave =
            faults & 1 ? vunit::Leave::reset_before_ack : vunit::Leave::reset_before_status;
        unit.config.timing = vunit::Timing::stm32f4_typical;
        unit.faults.stall_download_after_bytes = faults & 2 ? 2048 : -1;
        unit.faults.freeze_upload_after_bytes = faults & 4 ? 2048 : -1;
        unit.faults.slow_upload_ms = faults & 8 ? 100 : -1;
    }
    const vunit::UnitMemory memory(bench->dir, unit.index);
    int64_t now = 1000;

    size_t at = 2;
    std::vector<unsigned char> buffer;
    while (at + 8 <= size) {
        const uint8_t* setup = data + at;
        at += 8;
        const uint16_t length = word(setup + 6) % 4097; // dfu-util's largest is 2048
        const bool device_to_host = setup[0] & 0x80;
        buffer.assign(length, 0);
        if (!device_to_host) {
            const size_t given = std::min<size_t>(length, size - at);
            std::copy(data + at, data + at + given, buffer.begin());
            at += given;
        }
        vunit::DfuseBootloader bootloader(unit, memory, now);
        const int answer =
            bootloader.control({setup[0], setup[1], word(setup + 2), word(setup + 4), length, 5000},
                               length ? buffer.data() : nullptr);
        if (answer > int(length)) {
            __builtin_trap(); // more bytes than the caller's buffer holds
        }
        now += 10;
        if (!vunit::is_present(unit.state, now)) {
            break;
        }
    }
    return 0;
}
