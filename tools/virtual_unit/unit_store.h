#pragma once

#include "part_profiles.h"
#include "unit_facts.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The virtual units live in a directory (named by VELANTO_VUNIT_DIR), because every dfu-util run
// is a process of its own:
//   lock              flock()ed by whoever enumerates the bus or adds, removes or changes units
//   bus               bus-wide counters and the pending arrival of a second unit
//   unit<N>/lock      flock()ed by whoever reads or changes unit N
//   unit<N>/config    what the unit is (serial, alternates, delays)
//   unit<N>/state     where its bootloader is (attached, absent until, DFU state, address)
//   unit<N>/faults    faults armed on request
//   unit<N>/<memory>  one file per alternate setting: flash.bin, option_bytes.bin, otp.bin, ...
namespace vunit {

// DFU 1.1 device states and status codes.
enum DfuState : int {
    dfuIDLE = 2,
    dfuDNLOAD_SYNC = 3,
    dfuDNBUSY = 4,
    dfuDNLOAD_IDLE = 5,
    dfuMANIFEST_SYNC = 6,
    dfuMANIFEST = 7,
    dfuUPLOAD_IDLE = 9,
    dfuERROR = 10,
};

enum DfuStatus : int {
    statusOK = 0x00,
    errTARGET = 0x01,
    errERASE = 0x04,
    errPROG = 0x06,
    errADDRESS = 0x08,
    errSTALLEDPKT = 0x0f,
};

struct UnitConfig {
    std::string serial;
    int alternates = max_alternates;
    int return_delay_ms = default_return_delay_ms;
    int poll_ms = default_poll_ms;
    int erase_ms = default_poll_ms; // busy time reported after an erase command
    Leave leave = default_leave;
    Timing timing = Timing::fast;
};

struct UnitState {
    bool attached = true;
    int64_t absent_until_ms = 0; // gone from the bus until then (after leaving or vanishing)
    int devnum = first_devnum;   // changes with every arrival, as a re-enumeration would;
                                 // 0 after leaving, until the next enumeration numbers it
    int alternate = 0;
    int dfu_state = dfuIDLE;
    int dfu_status = statusOK;
    int pending_status = statusOK; // outcome of the last download, reported once busy is over
    int poll_ms = 0;               // the busy time reported for the last download
    int busy_ms = 0;               // how long the last download's work takes once started
    int64_t busy_until_ms = 0;     // the status request is held back until then
    uint32_t address = flash_base;
    int claimed_pid = 0;
};

// An armed fault with a use count: `times` 0 keeps it until it is cleared.
struct UnitFaults {
    int64_t vanish_after_bytes = -1; // -1: not armed
    int64_t downloaded_bytes = 0;    // counted since the vanish fault was armed

    int64_t stall_download_after_bytes = -1; // -1: not armed
    int64_t stall_downloaded_bytes = 0;      // counted since it was armed

    // Once so many bytes have been programmed, the download waits, busy, until the fault is
    // cleared.
    int64_t hold_download_after_bytes = -1; // -1: not armed
    int64_t held_downloaded_bytes = 0;      // counted since it was armed
    bool download_held = false;             // reached: every status request answers busy

    bool stall = false;
    int stall_alternate = otp_alternate; // -1: every alternate
    bool stall_timeout = false;          // a time-out instead of a stalled pipe
    int stall_delay_ms = -1;             // -1: the transfer's own time-out
    int stall_times = 0;

    int64_t corrupt_address = -1; // -1: not armed
    int corrupt_xor = 0x01;
    int corrupt_times = 0;

    bool no_serial = false;
    bool ignore_erase = false;

    bool access_denied = false; // opening the unit fails as for a user without the udev rule
    int access_denied_times = 0;
    // Claiming the interface fails with LIBUSB_ERROR_BUSY, as while another program (a
    // dfu-util that the test did not start) has claimed the unit.
    bool busy = false;
    int busy_times = 0;

    int slow_upload_ms = -1; // -1: not armed; each flash upload request is answered this late
    int slow_upload_times = 0;

    int64_t freeze_upload_after_bytes = -1; // -1: not armed; counted from each upload's start

    bool hang = false;    // a dfu-util run that enumerates the bus hangs there
    int hang_ms = 600000; // for this long
    int hang_times = 0;
};

struct UnitRecord {
    int index = 1;
    UnitConfig config;
    UnitState state;
    UnitFaults faults;
};

struct BusState {
    int64_t runs = 0; // enumerations so far (one per dfu-util run)
    int next_devnum = first_devnum;
    int arriving_unit = 0;         // 0: none pending
    int64_t arrives_after_run = 0; // the unit arrives with the first enumeration after this one
    bool held = false;             // every enumeration waits before it looks, until let go
};

// One use of a fault with a use count: false when this use was the last and disarms it.
bool use_up(int& times);

int64_t now_ms();
bool is_present(const UnitState& state, int64_t now);
// The unit drops off the bus and comes back in bootloader mode after its return delay. It gets
// its new bus address at the first enumeration after that (number_on_return), so a transfer
// needs no more than the unit's own lock.
void leave_bus(UnitRecord& unit, int64_t now);
// Gives a unit that has come back its new bus address; false when it already has one.
bool number_on_return(UnitRecord& unit, BusState& bus);
// The unit appears on the bus now, freshly started in bootloader mode.
void arrive(UnitRecord& unit, BusState& bus);

class VunitDir {
public:
    explicit VunitDir(std::string root) : root_(std::move(root)) {}
    // VELANTO_VUNIT_DIR, or an empty text when it is not set.
    static std::string root_from_environment();

    const std::string& root() const { return root_; }
    std::string unit_path(int unit) const;
    std::string memory_path(int unit, int alternate) const;
    bool has_unit(int unit) const;
    std::vector<int> units() const;

    UnitRecord load_unit(int unit) const;
    bool save_unit(const UnitRecord& unit) const;
    // Saves only the files whose contents differ from `before`, the record as it was loaded:
    // a transfer rarely changes the faults.
    bool save_unit(const UnitRecord& unit, const UnitRecord& before) const;
    bool save_config(const UnitRecord& unit) const;
    BusState load_bus() const;
    bool save_bus(const BusState& bus) const;

private:
    std::string root_;
};

// Holds the lock of a directory (the unit directory's, or one unit's) for its lifetime. Whoever
// needs both takes the unit directory's first; a transfer takes only its unit's, so transfers
// to different units run side by side as on a real bus.
class DirLock {
public:
    explicit DirLock(const std::string& directory);
    ~DirLock();
    DirLock(DirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The memory behind one unit's alternate settings, addressed from the alternate's base.
class UnitMemory {
public:
    UnitMemory(const VunitDir& dir, int unit) : dir_(dir), unit_(unit) {}
    bool read(int alternate, uint32_t offset, uint8_t* data, uint32_t length) const;
    bool write(int alternate, uint32_t offset, const uint8_t* data, uint32_t length) const;
    bool fill(int alternate, uint32_t offset, uint32_t length, uint8_t value) const;

private:
    const VunitDir& dir_;
    int unit_;
};

} // namespace vunit
