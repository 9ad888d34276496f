#pragma once

#include "memory_layout.h"
#include "unit_store.h"

#include <cstdint>

namespace vunit {

struct ControlSetup {
    uint8_t request_type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    unsigned int timeout_ms;
};

// The memory map of an alternate setting, parsed once from its name.
const MemoryLayout& layout_of(int alternate);

// The STM32 DfuSe bootloader of one unit, answering one control transfer at a time. It works on a
// unit record that the caller has loaded under the unit's lock and saves afterwards.
//
// Downloads are carried out when they arrive; the first GETSTATUS after one reports dfuDNBUSY and
// the next one its outcome (dfuDNLOAD_IDLE, or dfuERROR with the status), as on the real chip.
// The unit's timing profile says how long each step takes: a data stage delays its own answer,
// and the work a download starts (an erase, programming a block) holds back the status request
// that asks for its outcome until the work would be done.
class DfuseBootloader {
public:
    DfuseBootloader(UnitRecord& unit, const UnitMemory& memory, int64_t now_ms)
        : unit_(unit), state_(unit.state), faults_(unit.faults), memory_(memory), now_ms_(now_ms) {}

    // The result libusb_control_transfer() reports: bytes transferred, or a LIBUSB_ERROR code.
    int control(const ControlSetup& setup, unsigned char* data);

    // How long the transfer lasts before its answer arrives (a transfer that times out, a
    // status request held back, a data stage); never_answers_delay when it never does.
    int delay_ms() const { return delay_ms_; }
    static constexpr int never_answers_delay = -1;
    // The busy time a held download reports with each status request (fault hold-download).
    static constexpr int held_poll_ms = 20;

private:
    int get_descriptor(const ControlSetup& setup, unsigned char* data);
    int dfu_request(const ControlSetup& setup, unsigned char* data);
    int download(uint16_t block, const unsigned char* data, uint16_t length);
    int command(const unsigned char* data, uint16_t length);
    int program(uint16_t block, const unsigned char* data, uint16_t length);
    int upload(uint16_t block, unsigned char* data, uint16_t length, unsigned int timeout_ms);
    int get_status(unsigned char* data, uint16_t length);

    // Erases the sector at `address` (of the current alternate); false outside erasable memory.
    bool erase_sector(uint32_t address);
    // Programs bytes into erased or matching memory; the status of the outcome.
    int program_bytes(uint32_t address, const unsigned char* data, uint32_t length);

    int stall();
    void finish_download(int status, int poll_ms, int busy_ms);
    PartTiming timing() const;
    void leave();
    const MemoryLayout& layout() const { return layout_of(state_.alternate); }

    UnitRecord& unit_;
    UnitState& state_;
    UnitFaults& faults_;
    const UnitMemory& memory_;
    int64_t now_ms_;
    int delay_ms_ = 0;
};

} // namespace vunit
