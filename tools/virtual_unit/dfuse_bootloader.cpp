/*
 * Answers control transfers for one virtual unit in DFU mode, working on its record and stored
 * memory. control() splits requests into descriptor reads and DFU class requests; the handlers
 * behind the latter move the DFU state kept in the unit record, so a conversation carries on
 * across separate bootloader objects. A download does its work on arrival but parks the result
 * with finish_download(), and get_status() brings it out over two status requests. Nothing here
 * sleeps: time is left in delay_ms_ for the caller to wait out. Injected faults are checked along
 * the way and keep their counters in the same record.
 */
#include "dfuse_bootloader.h"

#include "descriptors.h"
#include "libusb_abi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vunit {

namespace {

enum DfuRequest : uint8_t {
    DFU_DETACH = 0,
    DFU_DNLOAD = 1,
    DFU_UPLOAD = 2,
    DFU_GETSTATUS = 3,
    DFU_CLRSTATUS = 4,
    DFU_GETSTATE = 5,
    DFU_ABORT = 6,
};

// DfuSe commands, sent as a download to block 0.
constexpr uint8_t command_get = 0x00;
constexpr uint8_t command_set_address = 0x21;
constexpr uint8_t command_erase = 0x41;
constexpr uint8_t command_read_unprotect = 0x92;

// A descriptor type, unrelated to command_set_address, which has the same value but is the first
// byte of a block 0 download.
constexpr uint8_t dfu_functional_type = 0x21;
constexpr int status_length = 6;

// Each byte is widened before its shift, since a last byte of 0x80 or more would not fit a signed
// int. The bytes 00 40 00 08 give 0x08004000. The pointer need not be aligned.
uint32_t little_endian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Cuts the answer at the length the host asked for and returns the count copied. An answer shorter
// than the request is normal: 4 bytes against a request for 64 returns 4.
int copy_out(const std::vector<uint8_t>& bytes, unsigned char* data, uint16_t length) {
    const size_t n = std::min<size_t>(bytes.size(), length);
    if (n > 0) // a zero-length request may come without a buffer
        std::memcpy(data, bytes.data(), n);
    return int(n);
}

} // namespace

// The table is built on the first call and not changed afterwards, so returned references stay
// valid. An alternate outside it, negative ones included, makes at() throw.
const MemoryLayout& layout_of(int alternate) {
    static const std::vector<MemoryLayout> layouts = [] {
        std::vector<MemoryLayout> parsed;
        for (const AlternateFacts& facts : alternates)
            parsed.push_back(MemoryLayout::parse(facts.name));
        return parsed;
    }();
    return layouts.at(size_t(alternate));
}

int DfuseBootloader::control(const ControlSetup& setup, unsigned char* data) {
    // The handlers write to the buffer without checking it again; they rely on this test and on
    // their own length checks.
    if (setup.length > 0 && !data)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Bits 5 and 6 hold the type, bits 0 to 4 the recipient and bit 7 the direction: 0xA1 is a
    // class request to an interface, device to host.
    const uint8_t type = setup.request_type & (0x03 << 5);
    const uint8_t recipient = setup.request_type & 0x1f;
    const bool device_to_host = setup.request_type & LIBUSB_ENDPOINT_IN;

    if (type == LIBUSB_REQUEST_TYPE_STANDARD && setup.request == LIBUSB_REQUEST_GET_DESCRIPTOR &&
        device_to_host)
        return get_descriptor(setup, data);
    if (type == LIBUSB_REQUEST_TYPE_CLASS && recipient == LIBUSB_RECIPIENT_INTERFACE &&
        setup.index == 0)
        return dfu_request(setup, data);
    // Unlike stall(), this leaves the DFU state alone, so an unknown request does not disturb a
    // transfer in progress.
    return LIBUSB_ERROR_PIPE; // a request the bootloader does not know
}

int DfuseBootloader::get_descriptor(const ControlSetup& setup, unsigned char* data) {
    // The value carries the type in its high byte and the index in its low byte: 0x0302 asks for
    // string 2.
    const uint8_t type = setup.value >> 8;
    const uint8_t index = setup.value & 0xff;
    if (type == dfu_functional_type)
        return copy_out(dfu_functional_descriptor(), data, setup.length);
    if (type != LIBUSB_DT_STRING)
        return LIBUSB_ERROR_PIPE;

    if (index == 0)
        return copy_out(language_descriptor(), data, setup.length);
    if (index == string_manufacturer)
        return copy_out(string_descriptor(manufacturer_name), data, setup.length);
    if (index == string_product)
        return copy_out(string_descriptor(product_name), data, setup.length);
    if (index == string_serial)
        return faults_.no_serial
                   ? LIBUSB_ERROR_PIPE
                   : copy_out(string_descriptor(unit_.config.serial), data, setup.length);
    // Names of alternate settings have consecutive string indices. The bound is the unit's own
    // count, so a unit set up with fewer alternates refuses the rest.
    const int alternate = index - string_first_alternate;
    if (alternate >= 0 && alternate < unit_.config.alternates)
        return copy_out(string_descriptor(alternates[alternate].name), data, setup.length);
    return LIBUSB_ERROR_PIPE;
}

// A DFU request in the wrong direction goes through stall() and so also moves the unit to
// dfuERROR.
int DfuseBootloader::dfu_request(const ControlSetup& setup, unsigned char* data) {
    const bool device_to_host = setup.request_type & LIBUSB_ENDPOINT_IN;
    switch (setup.request) {
    case DFU_DETACH:
        return device_to_host ? stall() : 0; // nothing to detach from in DFU mode
    case DFU_DNLOAD:
        return device_to_host ? stall() : download(setup.value, data, setup.length);
    case DFU_UPLOAD:
        return device_to_host ? upload(setup.value, data, setup.length, setup.timeout_ms) : stall();
    case DFU_GETSTATUS:
        return device_to_host ? get_status(data, setup.length) : stall();
    case DFU_CLRSTATUS:
        if (device_to_host)
            return stall();
        // Just the error state is left this way; in other states the request resets the status and
        // the state stays.
        if (state_.dfu_state == dfuERROR)
            state_.dfu_state = dfuIDLE;
        state_.dfu_status = statusOK;
        return 0;
    case DFU_GETSTATE:
        if (!device_to_host || setup.length < 1)
            return stall();
        data[0] = uint8_t(state_.dfu_state);
        return 1;
    case DFU_ABORT:
        // An abort does not clear an error; the host has to send DFU_CLRSTATUS first.
        if (device_to_host || state_.dfu_state == dfuERROR)
            return stall();
        state_.dfu_state = dfuIDLE;
        return 0;
    default:
        return stall();
    }
}

// Returns the error code so that handlers can refuse with "return stall()". The error persists in
// the unit record until it is cleared by a later request or a device reset.
int DfuseBootloader::stall() {
    state_.dfu_state = dfuERROR;
    state_.dfu_status = errSTALLEDPKT;
    return LIBUSB_ERROR_PIPE;
}

// The download's outcome, the busy time the status request will report and how long the work
// takes once that request has started it.
void DfuseBootloader::finish_download(int status, int poll_ms, int busy_ms) {
    // The outcome is kept apart from dfu_status so that the first status request cannot show it
    // early.
    state_.pending_status = status;
    state_.poll_ms = std::max(0, poll_ms);
    state_.busy_ms = std::max(0, busy_ms);
    // From this state download() and upload() stall, so the host must ask for the status before it
    // sends the next block.
    state_.dfu_state = dfuDNLOAD_SYNC;
}

PartTiming DfuseBootloader::timing() const {
    return timing_of(unit_.config.timing, unit_.config.poll_ms, unit_.config.erase_ms);
}

void DfuseBootloader::leave() {
    leave_bus(unit_, now_ms_);
}

int DfuseBootloader::download(uint16_t block, const unsigned char* data, uint16_t length) {
    // A host that skips the status requests after a block ends up here, because the state is still
    // dfuDNLOAD_SYNC or dfuDNBUSY.
    if (state_.dfu_state != dfuIDLE && state_.dfu_state != dfuDNLOAD_IDLE)
        return stall();
    if (length > transfer_size)
        return stall();
    if (length == 0) { // the request to leave: manifestation, then off the bus
        if (unit_.config.leave == Leave::reset_before_ack) {
            // Reset before the request is acknowledged: the host sees the pipe break.
            leave();
            return LIBUSB_ERROR_PIPE;
        }
        // The unit is still on the bus here; it leaves when get_status() handles the next status
        // request.
        state_.dfu_state = dfuMANIFEST_SYNC;
        return 0;
    }
    // The length is at least 1 by now, so command() may read the code byte.
    if (block == 0)
        return command(data, length);
    // Block 1 has no meaning: block 0 carries commands and data starts at block 2.
    if (block == 1)
        return stall();
    return program(block, data, length);
}

int DfuseBootloader::command(const unsigned char* data, uint16_t length) {
    const uint8_t code = data[0];
    const PartTiming part = timing();
    if (code == command_set_address && length == 5) {
        // Only a register is set: nothing to wait for, though the part reports a busy time.
        const uint32_t address = little_endian32(data + 1);
        // An address outside the current alternate's sectors leaves the old pointer in place. The
        // transfer itself still succeeds, and errADDRESS comes out through the status requests.
        const bool known = layout().sector_at(address) != nullptr;
        if (known)
            state_.address = address;
        finish_download(known ? statusOK : errADDRESS, part.reported_set_address_ms, 0);
    } else if (code == command_erase && length == 5) {
        const Sector* sector = layout().sector_at(little_endian32(data + 1));
        // With ignore_erase the erase is skipped but reported as done, so the old contents remain.
        const bool erased = faults_.ignore_erase || erase_sector(little_endian32(data + 1));
        finish_download(erased ? statusOK : errADDRESS, part.reported_erase_ms,
                        erased && sector ? part.erase_ms(sector->size) : 0);
    } else if (code == command_erase && length == 1) { // mass erase
        // Sectors that may not be erased are passed over; errTARGET is the outcome when the
        // alternate has no erasable sector.
        bool any = false;
        for (const Sector& sector : layout().sectors())
            if (sector.access & erasable) {
                any = true;
                if (!faults_.ignore_erase)
                    erase_sector(sector.start);
            }
        finish_download(any ? statusOK : errTARGET, part.reported_erase_ms,
                        any ? part.mass_erase_ms : 0);
    } else {
        // A known code with the wrong length lands here too, such as an erase of 3 bytes.
        return stall(); // read unprotect and anything unknown are not supported
    }
    return length;
}

bool DfuseBootloader::erase_sector(uint32_t address) {
    const Sector* sector = layout().sector_at(address);
    if (!sector || !(sector->access & erasable))
        return false;
    // Any address inside the sector erases it whole. Memory offsets count from the layout's base:
    // with a base of 0x08000000, a sector at 0x08004000 is filled from offset 0x4000.
    return memory_.fill(state_.alternate, sector->start - layout().base(), sector->size, 0xff);
}

int DfuseBootloader::program(uint16_t block, const unsigned char* data, uint16_t length) {
    const PartTiming part = timing();
    delay_ms_ = part.transfer_ms(length); // the data stage itself
    // Block 2 lands on the address pointer and block 3 one transfer_size later. The sum is 64 bits
    // wide so that running past 4 GiB is caught below instead of wrapping to a low address.
    const uint64_t address = uint64_t(state_.address) + uint64_t(block - 2) * transfer_size;
    if (address + length > 0x100000000ull ||
        !layout().allows(uint32_t(address), length, writable)) {
        finish_download(errADDRESS, 0, 0);
        return length;
    }

    if (faults_.vanish_after_bytes >= 0) {
        // With a limit of 5000 and blocks of 2048 bytes, two blocks pass, and the third writes its
        // first 904 bytes before the unit goes. A block that ends exactly on the limit still
        // passes.
        const int64_t remaining = faults_.vanish_after_bytes - faults_.downloaded_bytes;
        if (remaining < length) {
            // Pulled off the bus mid-transfer: what came before is written, the rest never is.
            program_bytes(uint32_t(address), data, uint32_t(std::max<int64_t>(remaining, 0)));
            faults_.vanish_after_bytes = -1;
            faults_.downloaded_bytes = 0;
            leave();
            return LIBUSB_ERROR_NO_DEVICE;
        }
        faults_.downloaded_bytes += length;
    }
    if (faults_.stall_download_after_bytes >= 0) {
        if (faults_.stall_download_after_bytes - faults_.stall_downloaded_bytes < length) {
            // The block is refused with a stall; the unit stays in its bootloader, in dfuERROR,
            // holding what came before.
            faults_.stall_download_after_bytes = -1;
            // The fault disarms itself and clears its counter, so it strikes once. Unlike the
            // vanishing fault, it writes nothing of the refused block.
            faults_.stall_downloaded_bytes = 0;
            return stall();
        }
        faults_.stall_downloaded_bytes += length;
    }
    if (faults_.hold_download_after_bytes >= 0 && !faults_.download_held) {
        faults_.held_downloaded_bytes += length;
        // The block that reaches the limit is still programmed below; the hold shows in
        // get_status(), which keeps answering busy while the flag is set.
        faults_.download_held = faults_.held_downloaded_bytes >= faults_.hold_download_after_bytes;
    }
    // The busy time scales with the length, so half a block takes half of program_block_ms.
    finish_download(program_bytes(uint32_t(address), data, length), part.reported_program_ms,
                    int(int64_t(part.program_block_ms) * length / transfer_size));
    return length;
}

int DfuseBootloader::program_bytes(uint32_t address, const unsigned char* data, uint32_t length) {
    const uint32_t offset = address - layout().base();
    std::vector<uint8_t> bytes(length);
    if (!memory_.read(state_.alternate, offset, bytes.data(), length))
        return errPROG;
    // Flash can only clear bits: programming stops at the first byte that needs one set.
    uint32_t programmed = 0;
    // A new byte fits when it has no 1 where the old byte has a 0. Over 0xF0, 0x30 can be
    // programmed, but 0x0F cannot.
    while (programmed < length && (bytes[programmed] & data[programmed]) == data[programmed]) {
        bytes[programmed] = data[programmed];
        ++programmed;
    }
    // Bytes ahead of the failing one are written even though the outcome is errPROG.
    if (!memory_.write(state_.alternate, offset, bytes.data(), programmed))
        return errPROG;
    return programmed == length ? statusOK : errPROG;
}

int DfuseBootloader::upload(uint16_t block, unsigned char* data, uint16_t length,
                            unsigned int timeout_ms) {
    if (state_.dfu_state != dfuIDLE && state_.dfu_state != dfuUPLOAD_IDLE)
        return stall();
    if (length > transfer_size)
        return stall();
    if (block == 0) {
        const std::vector<uint8_t> commands{command_get, command_set_address, command_erase,
                                            command_read_unprotect};
        const int n = copy_out(commands, data, length);
        // A short answer ends the upload: a request for exactly 4 bytes leaves dfuUPLOAD_IDLE, one
        // for 64 goes back to dfuIDLE.
        state_.dfu_state = n == length ? dfuUPLOAD_IDLE : dfuIDLE;
        return n;
    }
    if (block == 1)
        return stall();

    if (faults_.stall &&
        (faults_.stall_alternate < 0 || faults_.stall_alternate == state_.alternate)) {
        faults_.stall = use_up(faults_.stall_times);
        if (faults_.stall_timeout) {
            // A negative stall_delay_ms means the host's whole time-out is used up. The DFU state
            // is not touched on this path.
            delay_ms_ = faults_.stall_delay_ms >= 0 ? faults_.stall_delay_ms : int(timeout_ms);
            return LIBUSB_ERROR_TIMEOUT;
        }
        return stall();
    }

    const MemoryLayout& map = layout();
    const uint64_t offset = uint64_t(block - 2) * transfer_size; // from the upload's start
    const uint64_t address = uint64_t(state_.address) + offset;
    const uint64_t end = uint64_t(map.base()) + map.size();
    if (address >= end || !map.sector_at(uint32_t(address))) {
        // Set by hand because stall() would record errSTALLEDPKT instead of the address error.
        state_.dfu_state = dfuERROR;
        state_.dfu_status = errADDRESS;
        return LIBUSB_ERROR_PIPE;
    }
    // A read that runs past the end of the memory comes back short, which ends the upload.
    const auto n = uint32_t(std::min<uint64_t>(length, end - address));
    if (!map.allows(uint32_t(address), n, readable) ||
        !memory_.read(state_.alternate, uint32_t(address) - map.base(), data, n)) {
        state_.dfu_state = dfuERROR;
        state_.dfu_status = errADDRESS;
        return LIBUSB_ERROR_PIPE;
    }

    if (state_.alternate == flash_alternate) {
        // With a limit of 4096 and blocks of 2048 bytes, blocks 2 and 3 are answered and block 4
        // hangs.
        if (faults_.freeze_upload_after_bytes >= 0 &&
            offset + n > uint64_t(faults_.freeze_upload_after_bytes)) {
            delay_ms_ = never_answers_delay;
            return LIBUSB_ERROR_TIMEOUT;
        }
        if (faults_.slow_upload_ms >= 0) {
            // Copied first, because the last use of the fault resets slow_upload_ms before the
            // value is needed.
            const int slow_ms = faults_.slow_upload_ms;
            if (!use_up(faults_.slow_upload_times))
                faults_.slow_upload_ms = -1;
            // A time-out of 0 means no limit in libusb, so such a transfer is merely slow.
            if (slow_ms >= int(timeout_ms) && timeout_ms > 0) {
                delay_ms_ = int(timeout_ms);
                return LIBUSB_ERROR_TIMEOUT;
            }
            delay_ms_ = slow_ms;
        }
    }
    // The longer of the two delays counts; they are not added.
    delay_ms_ = std::max(delay_ms_, timing().transfer_ms(n));

    if (faults_.corrupt_address >= 0 && uint64_t(faults_.corrupt_address) >= address &&
        uint64_t(faults_.corrupt_address) < address + n) {
        // Alters the host's copy, not the stored memory. For a block read from 0x08000800, a
        // corrupt_address of 0x08000805 changes data[5].
        data[faults_.corrupt_address - int64_t(address)] ^= uint8_t(faults_.corrupt_xor);
        if (!use_up(faults_.corrupt_times))
            faults_.corrupt_address = -1;
    }
    state_.dfu_state = n == length ? dfuUPLOAD_IDLE : dfuIDLE;
    return int(n);
}

int DfuseBootloader::get_status(unsigned char* data, uint16_t length) {
    if (length < status_length)
        return stall();
    if (state_.dfu_state == dfuMANIFEST_SYNC && unit_.config.leave == Leave::reset_before_status) {
        // Reset on the status request after the leave: it is never answered.
        leave();
        return LIBUSB_ERROR_PIPE;
    }
    int poll_ms = 0;
    switch (state_.dfu_state) {
    case dfuDNLOAD_SYNC:
        // This request starts the work; the next one waits for its end.
        state_.dfu_state = dfuDNBUSY;
        poll_ms = state_.poll_ms;
        // The clock starts at this status request, not when the download arrived.
        state_.busy_until_ms = now_ms_ + state_.busy_ms;
        break;
    case dfuDNBUSY:
        if (faults_.download_held) {
            // Still busy with the block, for as long as the hold lasts.
            poll_ms = held_poll_ms;
            break;
        }
        // The outcome is reported at once but delivered late: with the work due at 1500 and the
        // time now 1200, the answer is held for 300 ms.
        delay_ms_ = int(std::max<int64_t>(0, state_.busy_until_ms - now_ms_));
        if (state_.pending_status == statusOK) {
            state_.dfu_state = dfuDNLOAD_IDLE;
        } else {
            state_.dfu_state = dfuERROR;
            state_.dfu_status = state_.pending_status;
        }
        state_.pending_status = statusOK;
        break;
    default:
        break;
    }
    // Report before leaving: the answer to this request is the last the unit gives.
    const int reported_state =
        state_.dfu_state == dfuMANIFEST_SYNC ? dfuMANIFEST : state_.dfu_state;
    // Both values are taken before leave(), which is handed the whole unit record.
    const int reported_status = state_.dfu_status;
    if (state_.dfu_state == dfuMANIFEST_SYNC)
        leave();

    data[0] = uint8_t(reported_status);
    // The poll time goes out as three bytes, lowest first: 300 ms is 2C 01 00.
    data[1] = uint8_t(poll_ms & 0xff);
    data[2] = uint8_t((poll_ms >> 8) & 0xff);
    data[3] = uint8_t((poll_ms >> 16) & 0xff);
    data[4] = uint8_t(reported_state);
    data[5] = 0;
    return status_length;
}

} // namespace vunit
