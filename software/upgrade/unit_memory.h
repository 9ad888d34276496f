#pragma once

#include "attempt.h"
#include "unit_verdict.h"

#include <vector>

namespace upgrade {

// What earlier attempts at one unit, newest first, tell of its flash: the newest attempt
// that decided something about it counts. A read back equal (verified, current) proves the
// flash; a write that failed, was stopped, never came back to be verified, or was read back
// different leaves it unverified, and so does an attempt whose process ended midway (it may
// have been writing). Attempts that neither wrote nor compared (refused, busy, a failed read
// before any write, still running) say nothing and are passed over.
UnitMemory memory_of_attempts(const std::vector<Attempt>& newest_first);

} // namespace upgrade
