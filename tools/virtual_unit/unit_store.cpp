/*
 * Keeps virtual units on disk as key=value style text and raw memory images, so that one process
 * can carry on where the last one stopped. A caller takes the DirLock, loads a UnitRecord or
 * BusState, changes that copy through helpers such as leave_bus and arrive, and then saves it; the
 * helpers themselves write nothing. Addresses on the bus come from a counter in BusState, which
 * units share, while absence is a wall-clock time in the unit's own state. Memory contents bypass
 * the records: UnitMemory reads and writes the image files directly.
 */
#include "unit_store.h"

#include "key_value_file.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vunit {

// Counts 3, 2, 1 down with the results true, true, false. A count of 0 stays 0 and gives true.
// After false the count is 0 as well, which would read as unlimited, so the caller has to clear
// the fault itself.
bool use_up(int& times) {
    if (times > 0 && --times == 0)
        return false;
    return true;
}

// Wall-clock milliseconds, because the results are saved in state files and compared by later
// processes. 12 s and 345678901 ns give 12345.
int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The end of the absence is inclusive: a unit absent until 13000 is present at 13000. Present does
// not mean numbered, since devnum can still be 0 here.
bool is_present(const UnitState& state, int64_t now) {
    return state.attached && now >= state.absent_until_ms;
}

namespace {

// Back in bootloader mode: idle, no error, nothing claimed.
void restart_bootloader(UnitState& state) {
    // Leaves attached, absent_until_ms and devnum alone; leave_bus and arrive set those
    // differently before they call this.
    state.alternate = 0;
    state.dfu_state = dfuIDLE;
    state.dfu_status = statusOK;
    state.pending_status = statusOK;
    state.poll_ms = 0;
    state.busy_ms = 0;
    state.busy_until_ms = 0;
    state.address = flash_base;
    state.claimed_pid = 0;
}

} // namespace

void leave_bus(UnitRecord& unit, int64_t now) {
    unit.state.absent_until_ms = now + unit.config.return_delay_ms;
    // 0 is the mark that number_on_return looks for. Taking a number here would change BusState,
    // which needs the directory's lock.
    unit.state.devnum = 0;
    restart_bootloader(unit.state);
}

// Looks at devnum alone, so the caller checks is_present first. On true both the unit and the bus
// have changed and both need saving; if the bus were not saved, the same number would be handed
// out again.
bool number_on_return(UnitRecord& unit, BusState& bus) {
    if (unit.state.devnum != 0)
        return false;
    unit.state.devnum = bus.next_devnum++;
    return true;
}

// Unlike leave_bus, this takes the bus number at once and cancels any remaining absence, so
// number_on_return finds nothing to do afterwards.
void arrive(UnitRecord& unit, BusState& bus) {
    unit.state.attached = true;
    unit.state.absent_until_ms = 0;
    unit.state.devnum = bus.next_devnum++;
    restart_bootloader(unit.state);
}

std::string VunitDir::root_from_environment() {
    const char* root = std::getenv("VELANTO_VUNIT_DIR");
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable.
    return root ? root : "";
}

std::string VunitDir::unit_path(int unit) const {
    return root_ + "/unit" + std::to_string(unit);
}

// The alternate indexes a fixed table without a check, so it must be 0 to 3.
std::string VunitDir::memory_path(int unit, int alternate) const {
    return unit_path(unit) + "/" + alternates[alternate].memory_file;
}

// The config file is what makes a unit exist; a bare unit directory does not count. The range test
// comes first, so numbers outside 1 to 9 never reach the file system.
bool VunitDir::has_unit(int unit) const {
    struct stat info {};
    return unit >= 1 && unit <= max_units &&
           stat((unit_path(unit) + "/config").c_str(), &info) == 0;
}

std::vector<int> VunitDir::units() const {
    std::vector<int> found;
    for (int unit = 1; unit <= max_units; ++unit)
        if (has_unit(unit))
            found.push_back(unit);
    return found;
}

// Config is read before state because the number of alternates bounds the selected one. The second
// argument of a lookup is the value for a missing key; keep these in step with the defaults in the
// structs.
UnitRecord VunitDir::load_unit(int unit) const {
    UnitRecord record;
    record.index = unit;
    const std::string path = unit_path(unit);

    const KeyValues config = KeyValues::load(path + "/config");
    record.config.serial = config.text("serial", default_serial(unit));
    record.config.alternates = int(config.number("alternates", max_alternates));
    // Keeps the count within the alternates table: 0 or 7 both become 4.
    if (record.config.alternates < 1 || record.config.alternates > max_alternates)
        record.config.alternates = max_alternates;
    record.config.return_delay_ms = int(config.number("return_delay_ms", default_return_delay_ms));
    record.config.poll_ms = int(config.number("poll_ms", default_poll_ms));
    // Falls back to this unit's poll_ms, not to the general default, so poll_ms must be read
    // first. With poll_ms 20 and no erase_ms, both are 20.
    record.config.erase_ms = int(config.number("erase_ms", record.config.poll_ms));
    record.config.leave = leave_named(config.text("leave")).value_or(default_leave);
    record.config.timing = timing_named(config.text("timing")).value_or(Timing::fast);

    const KeyValues state = KeyValues::load(path + "/state");
    UnitState& s = record.state;
    s.attached = state.number("attached", 1) != 0;
    s.absent_until_ms = state.number("absent_until_ms", 0);
    s.devnum = int(state.number("devnum", first_devnum));
    s.alternate = int(state.number("alternate", 0));
    // A saved selection can exceed the configured count: alternate 3 with two alternates
    // configured becomes 0.
    if (s.alternate < 0 || s.alternate >= record.config.alternates)
        s.alternate = 0;
    s.dfu_state = int(state.number("dfu_state", dfuIDLE));
    s.dfu_status = int(state.number("dfu_status", statusOK));
    s.pending_status = int(state.number("pending_status", statusOK));
    s.poll_ms = int(state.number("poll_ms", 0));
    s.busy_ms = int(state.number("busy_ms", 0));
    s.busy_until_ms = state.number("busy_until_ms", 0);
    // Goes to uint32_t rather than int because addresses reach 0xFFFF0000, the base of the device
    // feature alternate.
    s.address = uint32_t(state.number("address", flash_base));
    s.claimed_pid = int(state.number("claimed_pid", 0));

    const KeyValues faults = KeyValues::load(path + "/faults");
    UnitFaults& f = record.faults;
    f.vanish_after_bytes = faults.number("vanish_after_bytes", -1);
    f.downloaded_bytes = faults.number("downloaded_bytes", 0);
    f.stall_download_after_bytes = faults.number("stall_download_after_bytes", -1);
    f.stall_downloaded_bytes = faults.number("stall_downloaded_bytes", 0);
    f.hold_download_after_bytes = faults.number("hold_download_after_bytes", -1);
    f.held_downloaded_bytes = faults.number("held_downloaded_bytes", 0);
    f.download_held = faults.number("download_held", 0) != 0;
    f.stall = faults.number("stall", 0) != 0;
    f.stall_alternate = int(faults.number("stall_alternate", otp_alternate));
    // Any word other than "timeout" means a stalled pipe.
    f.stall_timeout = faults.text("stall_error", "pipe") == "timeout";
    f.stall_delay_ms = int(faults.number("stall_delay_ms", -1));
    f.stall_times = int(faults.number("stall_times", 0));
    f.corrupt_address = faults.number("corrupt_address", -1);
    f.corrupt_xor = int(faults.number("corrupt_xor", 0x01));
    f.corrupt_times = int(faults.number("corrupt_times", 0));
    f.no_serial = faults.number("no_serial", 0) != 0;
    f.ignore_erase = faults.number("ignore_erase", 0) != 0;
    f.access_denied = faults.number("access_denied", 0) != 0;
    f.access_denied_times = int(faults.number("access_denied_times", 0));
    f.busy = faults.number("busy", 0) != 0;
    f.busy_times = int(faults.number("busy_times", 0));
    f.slow_upload_ms = int(faults.number("slow_upload_ms", -1));
    f.slow_upload_times = int(faults.number("slow_upload_times", 0));
    f.freeze_upload_after_bytes = faults.number("freeze_upload_after_bytes", -1);
    f.hang = faults.number("hang", 0) != 0;
    f.hang_ms = int(faults.number("hang_ms", 600000));
    f.hang_times = int(faults.number("hang_times", 0));
    return record;
}

// Neither save_unit overload writes the config, so a change to it lasts only if this is called
// too. The serial is written even when it came from default_serial, which fixes it from then on.
bool VunitDir::save_config(const UnitRecord& unit) const {
    KeyValues config;
    config.set("serial", unit.config.serial);
    config.set("alternates", unit.config.alternates);
    config.set("return_delay_ms", unit.config.return_delay_ms);
    config.set("poll_ms", unit.config.poll_ms);
    config.set("erase_ms", unit.config.erase_ms);
    config.set("leave", name_of(unit.config.leave));
    config.set("timing", name_of(unit.config.timing));
    return config.save(unit_path(unit.index) + "/config");
}

namespace {

// The keys must match those in load_unit. A field missing here is lost between processes, and
// save_unit would not notice that it changed.
KeyValues state_values(const UnitState& s) {
    KeyValues state;
    state.set("attached", s.attached ? 1 : 0);
    state.set("absent_until_ms", s.absent_until_ms);
    state.set("devnum", s.devnum);
    state.set("alternate", s.alternate);
    state.set("dfu_state", s.dfu_state);
    state.set("dfu_status", s.dfu_status);
    state.set("pending_status", s.pending_status);
    state.set("poll_ms", s.poll_ms);
    state.set("busy_ms", s.busy_ms);
    state.set("busy_until_ms", s.busy_until_ms);
    state.set_hex("address", s.address);
    state.set("claimed_pid", s.claimed_pid);
    return state;
}

// Same pairing with load_unit as state_values. The running byte counts and remaining uses are
// saved along with the settings, so a fault can span several processes.
KeyValues fault_values(const UnitFaults& f) {
    KeyValues faults;
    faults.set("vanish_after_bytes", f.vanish_after_bytes);
    faults.set("downloaded_bytes", f.downloaded_bytes);
    faults.set("stall_download_after_bytes", f.stall_download_after_bytes);
    faults.set("stall_downloaded_bytes", f.stall_downloaded_bytes);
    faults.set("hold_download_after_bytes", f.hold_download_after_bytes);
    faults.set("held_downloaded_bytes", f.held_downloaded_bytes);
    faults.set("download_held", f.download_held ? 1 : 0);
    faults.set("stall", f.stall ? 1 : 0);
    faults.set("stall_alternate", f.stall_alternate);
    faults.set("stall_error", f.stall_timeout ? "timeout" : "pipe");
    faults.set("stall_delay_ms", f.stall_delay_ms);
    faults.set("stall_times", f.stall_times);
    faults.set("corrupt_address", f.corrupt_address);
    faults.set("corrupt_xor", f.corrupt_xor);
    faults.set("corrupt_times", f.corrupt_times);
    faults.set("no_serial", f.no_serial ? 1 : 0);
    faults.set("ignore_erase", f.ignore_erase ? 1 : 0);
    faults.set("access_denied", f.access_denied ? 1 : 0);
    faults.set("access_denied_times", f.access_denied_times);
    faults.set("busy", f.busy ? 1 : 0);
    faults.set("busy_times", f.busy_times);
    faults.set("slow_upload_ms", f.slow_upload_ms);
    faults.set("slow_upload_times", f.slow_upload_times);
    faults.set("freeze_upload_after_bytes", f.freeze_upload_after_bytes);
    faults.set("hang", f.hang ? 1 : 0);
    faults.set("hang_ms", f.hang_ms);
    faults.set("hang_times", f.hang_times);
    return faults;
}

} // namespace

bool VunitDir::save_unit(const UnitRecord& unit) const {
    const std::string path = unit_path(unit.index);
    // State goes first, and a failure there skips the faults. False can therefore mean that the
    // state is already saved and the faults are not.
    return state_values(unit.state).save(path + "/state") &&
           fault_values(unit.faults).save(path + "/faults");
}

bool VunitDir::save_unit(const UnitRecord& unit, const UnitRecord& before) const {
    const std::string path = unit_path(unit.index);
    const KeyValues state = state_values(unit.state);
    const KeyValues faults = fault_values(unit.faults);
    // Equal contents count as success without a write. If a transfer moves the address from
    // 0x08000000 to 0x08000800 and touches no fault, the state file alone is written. The
    // comparison is with `before`, not with the disk, so the unit's lock must be held from load to
    // save.
    return (state == state_values(before.state) || state.save(path + "/state")) &&
           (faults == fault_values(before.faults) || faults.save(path + "/faults"));
}

BusState VunitDir::load_bus() const {
    const KeyValues values = KeyValues::load(root_ + "/bus");
    BusState bus;
    bus.runs = values.number("runs", 0);
    bus.next_devnum = int(values.number("next_devnum", first_devnum));
    bus.arriving_unit = int(values.number("arriving_unit", 0));
    bus.arrives_after_run = values.number("arrives_after_run", 0);
    bus.held = values.number("held", 0) != 0;
    return bus;
}

// The whole record is rewritten, so load, change and save belong under one hold of the directory's
// lock; otherwise another process's count could be overwritten.
bool VunitDir::save_bus(const BusState& bus) const {
    KeyValues values;
    values.set("runs", bus.runs);
    values.set("next_devnum", bus.next_devnum);
    values.set("arriving_unit", bus.arriving_unit);
    values.set("arrives_after_run", bus.arrives_after_run);
    values.set("held", bus.held ? 1 : 0);
    return values.save(root_ + "/bus");
}

// Waits until the present holder lets go. A second DirLock on the same directory in one process
// waits as well, since flock ties the lock to each separate open. Failure throws nothing, so
// callers must ask locked().
DirLock::DirLock(const std::string& directory) {
    // Creates the lock file but not its directory; a missing directory leaves fd_ at -1. O_CLOEXEC
    // keeps a program started meanwhile from inheriting the descriptor and prolonging the lock.
    fd_ = open((directory + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

// The lock file stays in place: if it were deleted, one process could lock the old file while
// another locked a new one. A moved-from lock has -1 and closes nothing.
DirLock::~DirLock() {
    if (fd_ >= 0)
        close(fd_); // closing the last descriptor releases the lock
}

namespace {

// Repeats the transfer until the full length is done, because pread and pwrite may handle fewer
// bytes than asked. For 2048 bytes at offset 4096, a first result of 1500 leads to a request for
// 548 at 5596.
template <class Transfer>
bool whole_transfer(const std::string& path, int flags, uint32_t offset, uint32_t length,
                    Transfer transfer) {
    // The flags passed in here have no O_CREAT, so the memory file must exist already.
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = transfer(fd, done, off_t(offset) + done);
        // A read returns 0 at the end of the file; without this stop the loop would never end.
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    close(fd);
    return done == length;
}

} // namespace

// On false the buffer may be partly filled. Reading past the end of the file is a failure, not
// padding.
bool UnitMemory::read(int alternate, uint32_t offset, uint8_t* data, uint32_t length) const {
    return whole_transfer(
        dir_.memory_path(unit_, alternate), O_RDONLY, offset, length,
        [&](int fd, uint32_t done, off_t at) { return pread(fd, data + done, length - done, at); });
}

// New bytes replace the old ones whatever they were, so flash rules such as erasing first are the
// caller's business. So are the bounds, as a write past the end lengthens the file. After a
// failure, the part already written stays.
bool UnitMemory::write(int alternate, uint32_t offset, const uint8_t* data, uint32_t length) const {
    return whole_transfer(dir_.memory_path(unit_, alternate), O_WRONLY, offset, length,
                          [&](int fd, uint32_t done, off_t at) {
                              return pwrite(fd, data + done, length - done, at);
                          });
}

// Blanking the second 16 KB flash sector takes offset 0x4000, length 16384 and value 0xff. The
// whole run is built in memory first.
bool UnitMemory::fill(int alternate, uint32_t offset, uint32_t length, uint8_t value) const {
    const std::vector<uint8_t> bytes(length, value);
    return write(alternate, offset, bytes.data(), length);
}

} // namespace vunit
