// The libusb-1.0 calls that dfu-util makes, answered by the virtual units in VELANTO_VUNIT_DIR.
// Every call that looks at a unit takes that unit's lock, loads the unit, acts and saves it, so
// that other processes (the next dfu-util run, velanto-vunit) always see a consistent unit; an
// enumeration takes the directory's lock. dfu-util runs on different units do not wait for each
// other, as on a real bus.

#include "descriptors.h"
#include "dfuse_bootloader.h"
#include "libusb_abi.h"
#include "unit_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

struct libusb_context {
    std::string root; // empty: no unit directory, so an empty bus
};

struct libusb_device {
    std::string root;
    int unit;
    int devnum;
    int alternates;
    std::atomic<int> references{1};
};

struct libusb_device_handle {
    libusb_device* device;
    bool claimed = false;
};

namespace {

using namespace vunit;

libusb_context* default_context = nullptr;

libusb_context* resolve(libusb_context* context) {
    return context ? context : default_context;
}

// Runs `action` on the unit behind `device` when that very unit (same arrival) is on the bus;
// saves the unit afterwards. LIBUSB_ERROR_NO_DEVICE when it is not.
template <class Action> int with_present_unit(const libusb_device* device, Action action) {
    const VunitDir dir(device->root);
    if (!dir.has_unit(device->unit))
        return LIBUSB_ERROR_NO_DEVICE;
    DirLock lock(dir.unit_path(device->unit));
    if (!dir.has_unit(device->unit)) // removed meanwhile
        return LIBUSB_ERROR_NO_DEVICE;
    if (!lock.locked())
        return LIBUSB_ERROR_IO;
    UnitRecord unit = dir.load_unit(device->unit);
    const UnitRecord before = unit;
    const int64_t now = now_ms();
    if (!is_present(unit.state, now) || unit.state.devnum != device->devnum)
        return LIBUSB_ERROR_NO_DEVICE;
    const int result = action(dir, unit, now);
    if (!dir.save_unit(unit, before))
        return LIBUSB_ERROR_IO;
    return result;
}

// VELANTO_VUNIT_TRACE names a file to which every dfu-util run appends
// "<CLOCK_MONOTONIC ms> <pid> <event>" lines: "init" and "exit" when it starts and stops using
// libusb, "list N" for the units its enumeration found. The benchmarks time the program's runs
// by it.
void trace(const std::string& event) {
    const char* path = std::getenv("VELANTO_VUNIT_TRACE");
    if (!path || !*path)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%.3f %d %s\n",
                                double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, int(getpid()),
                                event.c_str());
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write(fd, line, size_t(n)) != n) {
            // A lost trace line only loses a measurement.
        }
        close(fd);
    }
}

bool claimed_by_other_process(int pid) {
    if (pid == 0 || pid == getpid())
        return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

void release_claim(libusb_device_handle* handle) {
    if (!handle->claimed)
        return;
    handle->claimed = false;
    with_present_unit(handle->device, [](const VunitDir&, UnitRecord& unit, int64_t) {
        if (unit.state.claimed_pid == getpid())
            unit.state.claimed_pid = 0;
        return 0;
    });
}

} // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
    trace("init");
    auto* made = new libusb_context{VunitDir::root_from_environment()};
    if (context)
        *context = made;
    else if (!default_context)
        default_context = made;
    else
        delete made;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    trace("exit");
    if (!context || context == default_context) {
        delete default_context;
        default_context = nullptr;
    } else {
        delete context;
    }
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option, ...) {
    return LIBUSB_SUCCESS; // log levels and the like change nothing here
}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void) {
    static const libusb_version version{1, 0, 26, 0, "", "velanto virtual unit"};
    return &version;
}

const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
    case LIBUSB_SUCCESS:
        return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO:
        return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
        return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
        return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
        return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
        return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
        return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW:
        return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE:
        return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED:
        return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM:
        return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER:
        return "LIBUSB_ERROR_OTHER";
    default:
        return "**UNKNOWN**";
    }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    if (!list)
        return LIBUSB_ERROR_INVALID_PARAM;
    context = resolve(context);
    std::vector<libusb_device*> devices;
    int hang_ms = 0;

    if (context && !context->root.empty()) {
        std::optional<DirLock> lock(std::in_place, context->root);
        const VunitDir dir(context->root);
        // A held bus: the run waits, without the lock, until the bus is let go, and then looks
        // at the units as they are by then.
        while (lock->locked() && dir.load_bus().held) {
            lock.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.emplace(context->root);
        }
        if (lock->locked()) {
            BusState bus = dir.load_bus();
            ++bus.runs;
            if (bus.arriving_unit != 0 && bus.runs > bus.arrives_after_run) {
                if (dir.has_unit(bus.arriving_unit)) {
                    const DirLock unit_lock(dir.unit_path(bus.arriving_unit));
                    UnitRecord unit = dir.load_unit(bus.arriving_unit);
                    arrive(unit, bus);
                    dir.save_unit(unit);
                }
                bus.arriving_unit = 0;
            }
            const int64_t now = now_ms();
            // libusb puts every device it enumerates at the head of its list, so the list
            // runs from the last port to the first; dfu-util, which prepends what it
            // probes, then prints the units in port order.
            const std::vector<int> indices = dir.units();
            for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
                const int index = *it;
                if (!is_present(dir.load_unit(index).state, now))
                    continue;
                // A unit back from leaving the bus is numbered now, under its own lock.
                const DirLock unit_lock(dir.unit_path(index));
                UnitRecord unit = dir.load_unit(index);
                bool changed = number_on_return(unit, bus);
                devices.push_back(new libusb_device{context->root, index, unit.state.devnum,
                                                    unit.config.alternates});
                if (unit.faults.hang) {
                    hang_ms = std::max(hang_ms, unit.faults.hang_ms);
                    unit.faults.hang = use_up(unit.faults.hang_times);
                    changed = true;
                }
                if (changed)
                    dir.save_unit(unit);
            }
            dir.save_bus(bus);
        }
    }
    // A unit that hangs the bus holds up the whole run, without holding the lock.
    if (hang_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(hang_ms));

    auto** result = static_cast<libusb_device**>(std::calloc(devices.size() + 1, sizeof(void*)));
    if (!result) {
        for (libusb_device* device : devices)
            delete device;
        return LIBUSB_ERROR_NO_MEM;
    }
    for (size_t i = 0; i < devices.size(); ++i)
        result[i] = devices[i];
    *list = result;
    trace("list " + std::to_string(devices.size()));
    return ssize_t(devices.size());
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
    if (device)
        ++device->references;
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
    if (device && --device->references == 0)
        delete device;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (!list)
        return;
    if (unref_devices)
        for (libusb_device** device = list; *device; ++device)
            libusb_unref_device(*device);
    std::free(list);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) {
    return bus_number;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return uint8_t(device->devnum);
}

// Unit N hangs on port N of the root hub, so its path reads "1-N".
int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                                        int port_numbers_len) {
    if (port_numbers_len < 1)
        return LIBUSB_ERROR_OVERFLOW;
    port_numbers[0] = uint8_t(device->unit);
    return 1;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* desc) {
    *desc = device_descriptor();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t config_index,
                                             libusb_config_descriptor** config) {
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = new_config_descriptor(device->alternates);
    return *config ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_MEM;
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* config) {
    free_config_descriptor(config);
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    const int result = with_present_unit(device, [](const VunitDir&, UnitRecord& unit, int64_t) {
        UnitFaults& f = unit.faults;
        if (!f.access_denied)
            return 0;
        f.access_denied = use_up(f.access_denied_times);
        return int(LIBUSB_ERROR_ACCESS); // the device node is not the user's to open
    });
    if (result != 0)
        return result;
    *handle = new libusb_device_handle{libusb_ref_device(device)};
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (!handle)
        return;
    release_claim(handle);
    libusb_unref_device(handle->device);
    delete handle;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface_number) {
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    const int result =
        with_present_unit(handle->device, [](const VunitDir&, UnitRecord& unit, int64_t) {
            if (claimed_by_other_process(unit.state.claimed_pid))
                return int(LIBUSB_ERROR_BUSY);
            if (unit.faults.busy) {
                unit.faults.busy = use_up(unit.faults.busy_times);
                return int(LIBUSB_ERROR_BUSY);
            }
            unit.state.claimed_pid = getpid();
            return 0;
        });
    if (result == 0)
        handle->claimed = true;
    return result;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface_number) {
    if (interface_number != 0 || !handle->claimed)
        return LIBUSB_ERROR_NOT_FOUND;
    release_claim(handle);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                                 int alternate_setting) {
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    return with_present_unit(handle->device, [&](const VunitDir&, UnitRecord& unit, int64_t) {
        if (alternate_setting < 0 || alternate_setting >= unit.config.alternates)
            return int(LIBUSB_ERROR_NOT_FOUND);
        unit.state.alternate = alternate_setting;
        return 0;
    });
}

// A bus reset in DFU mode restarts nothing but the DFU state; the unit stays in its bootloader.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    return with_present_unit(handle->device, [](const VunitDir&, UnitRecord& unit, int64_t) {
        unit.state.dfu_state = dfuIDLE;
        unit.state.dfu_status = statusOK;
        return 0;
    });
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length,
                                        unsigned int timeout) {
    if (!handle)
        return LIBUSB_ERROR_INVALID_PARAM;
    int delay_ms = 0;
    const int result =
        with_present_unit(handle->device, [&](const VunitDir& dir, UnitRecord& unit, int64_t now) {
            const UnitMemory memory(dir, unit.index);
            DfuseBootloader bootloader(unit, memory, now);
            const int answer =
                bootloader.control({request_type, request, value, index, length, timeout}, data);
            delay_ms = bootloader.delay_ms();
            return answer;
        });
    // A transfer takes its time (a time-out, a held-back status, a data stage) without holding
    // the lock. One that is never answered hangs dfu-util until it is killed, as a host whose
    // controller has lost track of the transfer does.
    if (delay_ms == DfuseBootloader::never_answers_delay)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    return result;
}

} // extern "C"
