/*
 * Reduces a unit's earlier attempts to one flag by walking from the newest and stopping at the
 * first that settles the state of the flash. The list must be sorted newest first; an empty one
 * leaves the flag false.
 */
#include "unit_memory.h"

namespace upgrade {

UnitMemory memory_of_attempts(const std::vector<Attempt>& newest_first) {
    UnitMemory memory;
    for (const Attempt& attempt : newest_first) {
        switch (attempt.outcome) {
        case Outcome::verified:
        case Outcome::current:
            return memory;
        case Outcome::differs:
        case Outcome::write_failed:
        case Outcome::did_not_return:
        case Outcome::interrupted:
            memory.last_write_unverified = true;
            return memory;
        case Outcome::read_failed:
        case Outcome::unit_left:
        case Outcome::stopped:
            // Set by any noted write, a failed one included. Without it the search moves on to
            // older attempts.
            if (attempt.write) {
                memory.last_write_unverified = true;
                return memory;
            }
            break;
        case Outcome::none:
        case Outcome::refused:
        case Outcome::busy:
            break;
        }
    }
    return memory;
}

} // namespace upgrade
