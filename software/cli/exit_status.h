#pragma once

// The program's exit statuses, which scripts rely on; the manual page lists them.
namespace cli {

enum ExitStatus : int {
    done = 0,               // verified, or already current
    usage = 1,              // the command line is wrong
    no_unit = 2,            // no unit, several without --serial, the unit is busy
    not_upgradable = 3,     // another product, or a blank OTP block
    verify_differs = 4,     // the unit's flash differs from the image
    transfer_failed = 5,    // a read or write failed, or the working image is not the carried one
    start_failed = 5,       // the working files cannot be made, extracted or proven (as ever)
    access_denied = 6,      // a unit is attached that this user may not open
    written_unverified = 7, // written whole, but the unit did not come back to be verified
    interrupted_base = 128  // plus the number of the signal that stopped the sequence
};

} // namespace cli
