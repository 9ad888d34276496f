#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Named behaviours of the real part, ST's STM32F4 system-memory DfuSe bootloader (0483:df11),
// that a unit is made with. Each stands for what hosts meet in the field.
namespace vunit {

// What the bootloader does with dfu-util's leave: a zero-length download (block 2), then a
// status request, which dfu-util 0.11 sends to every DfuSe unit but the GD32 parts it has a
// quirk for.
enum class Leave {
    // Answers the status request (dfuMANIFEST) and then leaves the bus: dfu-util exits 0.
    answers,
    // Resets on the status request and never answers it, as ST's bootloader does in most field
    // reports: dfu-util prints "File downloaded successfully", "Submitting leave request...",
    // then "dfu-util: Error during download get_status" and exits 74, with the flash complete.
    reset_before_status,
    // Resets before the zero-length download is acknowledged, the rarer field report: dfu-util
    // prints "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)" and
    // "Error during download" and exits 74, with the flash complete.
    reset_before_ack,
};

// How long the unit takes, and what busy time (bwPollTimeout) it reports.
enum class Timing {
    fast, // no time taken; the busy times given by --poll-ms and --erase-ms, for tests
    stm32f4_typical,
    stm32f4_max,
};

// The field behaviour, so that every test against a unit meets what a real unit does; a test
// that needs another asks for it.
constexpr Leave default_leave = Leave::reset_before_status;

const char* name_of(Leave leave);
const char* name_of(Timing timing);
std::optional<Leave> leave_named(const std::string& name);
std::optional<Timing> timing_named(const std::string& name);

// The time the part takes, in milliseconds. ST's datasheet DS8626 (STM32F405xx/STM32F407xx,
// Rev 12), table 40 "Flash memory programming", at x32 parallelism, the bootloader's for VDD
// 2.7 to 3.6 V (typical/maximum): sector erase 250/500 ms (16 KB), 550/1100 ms (64 KB),
// 1000/2000 ms (128 KB), mass erase 8/16 s, word programming 16/100 us, so 8/51 ms for the 512
// words of a 2048-byte block. A 2048-byte data stage of a control transfer at USB full speed
// takes about 16 ms (some 128 KB/s).
struct PartTiming {
    int erase_16k_ms = 0;
    int erase_64k_ms = 0;
    int erase_128k_ms = 0;
    int mass_erase_ms = 0;
    int program_block_ms = 0;  // programming 2048 bytes
    int transfer_block_ms = 0; // the data stage of 2048 bytes, either way

    // The busy time (bwPollTimeout) the bootloader reports on the status request that starts
    // the work. ST's DfuSe stack reports fixed figures, not the real time: 100 ms after any
    // erase (dfu-util's source knows that the STM32F405 "lies about mass erase timeout" with
    // 100 ms), and 104 ms after every other download, a set-address as well as a block, as
    // `dfu-util -v -v` shows against an STM32F4's system bootloader ("Poll timeout 100 ms"
    // after the erase, "Poll timeout 104 ms" after each set-address). dfu-util 0.11 sleeps
    // each reported time before it asks again, so a block costs the data stage and two such
    // sleeps. Where the work outlasts the report (an erase), the next status request is held
    // back (NAKed) until it is done.
    int reported_erase_ms = 0;
    int reported_set_address_ms = 0;
    int reported_program_ms = 0;

    // The erase time of a sector of `size` bytes.
    int erase_ms(uint32_t size) const;
    // The time of a data stage of `length` bytes.
    int transfer_ms(uint32_t length) const;
};

// The figures of a profile; the fast profile's reported times are the unit's --poll-ms and
// --erase-ms.
PartTiming timing_of(Timing timing, int poll_ms, int erase_ms);

} // namespace vunit
