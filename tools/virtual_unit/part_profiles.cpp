/*
 * Maps the leave and timing profiles to their text names and back, and supplies the figures behind
 * each timing. The reverse lookups compare against name_of, so a spelling lives in one place, but
 * a new enumerator must also join the list in its lookup.
 */
#include "part_profiles.h"

#include "unit_facts.h"

namespace vunit {

const char* name_of(Leave leave) {
    switch (leave) {
    case Leave::answers:
        return "answers";
    case Leave::reset_before_status:
        return "reset-before-status";
    case Leave::reset_before_ack:
        return "reset-before-ack";
    }
    return "answers";
}

const char* name_of(Timing timing) {
    switch (timing) {
    case Timing::fast:
        return "fast";
    case Timing::stm32f4_typical:
        return "stm32f4-typical";
    case Timing::stm32f4_max:
        return "stm32f4-max";
    }
    return "fast";
}

std::optional<Leave> leave_named(const std::string& name) {
    for (const Leave leave : {Leave::answers, Leave::reset_before_status, Leave::reset_before_ack})
        if (name == name_of(leave))
            return leave;
    return std::nullopt;
}

std::optional<Timing> timing_named(const std::string& name) {
    for (const Timing timing : {Timing::fast, Timing::stm32f4_typical, Timing::stm32f4_max})
        if (name == name_of(timing))
            return timing;
    return std::nullopt;
}

// A size between classes takes the time of the next larger one: 20 KB counts as 64 KB.
int PartTiming::erase_ms(uint32_t size) const {
    if (size <= 16 * 1024)
        return erase_16k_ms;
    if (size <= 64 * 1024)
        return erase_64k_ms;
    return erase_128k_ms;
}

// Rounds to the nearest millisecond: at 16 ms per block, 100 bytes give (1600 + 1024) / 2048 = 1.
int PartTiming::transfer_ms(uint32_t length) const {
    return int((int64_t(transfer_block_ms) * length + transfer_size / 2) / transfer_size);
}

// The fast profile leaves the working times and the reported set-address time at 0. The other two
// ignore poll_ms and erase_ms.
PartTiming timing_of(Timing timing, int poll_ms, int erase_ms) {
    PartTiming figures;
    switch (timing) {
    case Timing::fast:
        figures.reported_erase_ms = erase_ms;
        figures.reported_program_ms = poll_ms;
        break;
    case Timing::stm32f4_typical:
        figures = {250, 550, 1000, 8000, 8, 16, 100, 104, 104};
        break;
    case Timing::stm32f4_max:
        figures = {500, 1100, 2000, 16000, 51, 16, 100, 104, 104};
        break;
    }
    return figures;
}

} // namespace vunit
