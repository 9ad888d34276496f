// velanto-vunit: makes and changes the virtual units that the virtual libusb shows to dfu-util.

#include "dfuse_bootloader.h"
#include "unit_maker.h"
#include "unit_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vunit;

// The help text, printed by main on standard output for --help and for a bare call, and on
// standard error after a UsageError. The option names, defaults and limits in it are plain text
// that nothing ties to the parsing code in Cli, so a change to a number_option call or to a
// fault's fields has to be made here by hand too.
const char* const usage_text = R"usage(usage: velanto-vunit [--dir DIR] COMMAND [OPTIONS]

The units live in DIR, or in $VELANTO_VUNIT_DIR. Every command takes --unit N (default 1).

  make   [--firmware FILE] (--otp FILE | --otp-type N | --otp-blank) [--serial S]
         [--alts N] [--return-delay-ms MS] [--poll-ms MS] [--erase-ms MS] [--detached]
         [--leave BEHAVIOUR] [--timing PROFILE]
             make a unit in bootloader mode (or replace it): the raw firmware image at
             0x08000000 over erased flash, the OTP block at 0x1FFF7800; --poll-ms and
             --erase-ms are the busy times it reports after a block and after an erase
             (fast timing only)
  swap   [--firmware FILE] (--otp FILE | --otp-type N | --otp-blank) [--serial S]
         [--after-ms MS] [--leave BEHAVIOUR] [--timing PROFILE]
             unplug the unit now and plug another one into the same port MS later (default
             0): memory, serial (default: one of its own) and faults of its own, in
             bootloader mode; a dfu-util run that had the old unit open loses it. Leave
             and timing are the old unit's unless given
  attach     plug the unit in (in bootloader mode)
  detach     unplug the unit
  replug     unplug and plug in again at once, also ending a pending return delay
  remove     delete the unit
  hold-bus   every dfu-util run that enumerates the bus waits before it looks, until
             release-bus: a test changes the units between what the program does and its
             next look at them
  release-bus
             let the waiting runs look
  status     show the units, their state and their faults
  dump   (--flash | --otp) --out FILE [--length N]
             write the unit's flash (from 0x08000000) or its 512-byte OTP block to FILE

The leave (--leave), what the unit does with dfu-util's request to leave the bootloader (a
zero-length download, then a status request); in each the flash holds the whole image and
the unit leaves the bus, to come back after its return delay:
  answers              it answers the status request, then leaves: dfu-util exits 0
  reset-before-status  it resets on the status request and never answers it, as ST's
                       bootloader does in the field: dfu-util prints "Submitting leave
                       request...", "dfu-util: Error during download get_status", exits 74
  reset-before-ack     it resets before the zero-length download is acknowledged: dfu-util
                       prints "dfuse_download: libusb_control_transfer returned -9
                       (LIBUSB_ERROR_PIPE)", "dfu-util: Error during download", exits 74
The default is reset-before-status, the field behaviour.

The timing (--timing) of the unit's flash and USB, from the STM32F405/407 datasheet at x32
parallelism (typical/maximum): sector erase 250/500 ms (16 KB), 550/1100 ms (64 KB),
1000/2000 ms (128 KB), programming 8/51 ms per 2048-byte block; a 2048-byte data stage takes
16 ms either way. As ST's bootloader does, it reports 100 ms busy after an erase and 104 ms
after every other download (a set-address and a block alike), which dfu-util waits out, and
holds the next status request back until the work is done:
  fast             no time taken, busy times from --poll-ms and --erase-ms (default)
  stm32f4-typical  the typical figures
  stm32f4-max      the maximum figures

  fault vanish --after-bytes N
             the unit drops off the bus once N more bytes have been downloaded; what came
             before stays written, and the unit comes back after its return delay
  fault stall [--alt N|any] [--error pipe|timeout] [--delay-ms MS] [--times N]
             uploads from alternate N (default 2, the OTP) stall or time out
  fault corrupt-read [--address A] [--xor X] [--times N]
             the byte at A (default 0x08000800) comes back XORed with X (default 0x01)
  fault stall-download --after-bytes N
             the download block that would take the download past N more bytes is
             refused with a stall, as on busy hosts and hubs: dfu-util exits 74 and the unit
             stays in its bootloader (in dfuERROR), half written; the blocks before it stay
             written (the image's first block, with its information block, when N >= 2048).
             Used up once it fires
  fault hold-download --after-bytes N
             once N more bytes have been downloaded, the unit stays busy with the block:
             every status request answers dfuDNBUSY, so dfu-util waits, with what came before
             written, until the fault is cleared; then the download goes on
  fault slow-upload --delay-ms MS [--times N]
             every upload request from the flash is answered only after MS, as over a slow
             hub or dock: a read that keeps moving, slowly (MS of 5000, dfu-util's time-out,
             or more times the request out)
  fault freeze-upload --after-bytes N
             an upload from the flash stops once N bytes of it (from its start) have come:
             the request that would go past them is never answered and the unit stays on
             the bus, so dfu-util makes no progress until it is killed
  fault no-serial
             the serial string cannot be read
  fault ignore-erase
             erase commands are acknowledged but erase nothing
  fault access-denied [--times N]
             opening the unit fails with LIBUSB_ERROR_ACCESS, as for a user without the
             udev rule: dfu-util warns and leaves the unit out
  fault busy [--times N]
             claiming the unit fails with LIBUSB_ERROR_BUSY, as while another program has
             claimed it: dfu-util lists it but cannot read or write it
  fault hang [--ms MS] [--times N]
             every dfu-util run that enumerates the bus while the unit is present hangs
             there for MS (default 600000) before it goes on; for a hung listing
  fault second-unit [--from N] [--serial S] [--after-runs N]
             a copy of unit --from (default 1) with its own serial appears as --unit
             (default 2) at the first dfu-util run after N more runs (default 0)
  fault clear
             disarm every fault of the unit

A fault stays armed until it is cleared, or for --times uses when given.
)usage";

// A mistake in the command line, as opposed to a failure while carrying it out. main catches it
// before std::exception, prints the message with the usage text and exits 2; a plain
// std::runtime_error gives the message alone and exit 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words after the command: options taken one by one, anything left over is an error.
class Options {
public:
    explicit Options(std::vector<std::string> words) : words_(std::move(words)) {}

    // Removes the first occurrence of the name together with the word after it and gives back that
    // word, or nothing when the name is absent. Because the pair is removed, a second copy of the
    // same option stays behind and is refused by finish().
    std::optional<std::string> take(const std::string& name) {
        for (size_t i = 0; i < words_.size(); ++i) {
            // Whole words are compared, so asking for "--otp" does not match "--otp-type".
            if (words_[i] != name)
                continue;
            // The name is the last word, so there is no value to take. Any word that does follow
            // counts as the value, dashes or not: "--after-bytes -5" gives "-5", which the range
            // check then refuses.
            if (i + 1 >= words_.size())
                throw UsageError(name + " needs a value");
            std::string value = words_[i + 1];
            // The value was copied first, since this drops both words: for i = 0, {"--serial",
            // "A", "--detached"} becomes {"--detached"}.
            words_.erase(words_.begin() + long(i), words_.begin() + long(i) + 2);
            return value;
        }
        return std::nullopt;
    }

    // Looks without taking. A caller that needs to know whether an option was given has to ask
    // before take() or number_option() removes it.
    bool has(const std::string& name) const {
        return std::find(words_.begin(), words_.end(), name) != words_.end();
    }

    // Takes an option that has no value: one word goes, and whatever follows it stays for the
    // other takes.
    bool take_flag(const std::string& name) {
        for (size_t i = 0; i < words_.size(); ++i)
            if (words_[i] == name) {
                words_.erase(words_.begin() + long(i));
                return true;
            }
        return false;
    }

    // Takes the leading word unless it is an option. run() has already removed --unit and its
    // value, so "fault --unit 2 vanish" still finds "vanish" in front, while "fault --after-bytes
    // 5 vanish" gives nothing.
    std::optional<std::string> take_word() {
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix "--".
        if (words_.empty() || words_.front().rfind("--", 0) == 0)
            return std::nullopt;
        std::string word = words_.front();
        words_.erase(words_.begin());
        return word;
    }

    // Call this after the last take and before anything is written: a misspelt or unsuitable
    // option then ends the command with the units unchanged.
    void finish() const {
        if (!words_.empty())
            throw UsageError("unexpected argument: " + words_.front());
    }

private:
    std::vector<std::string> words_;
};

// Accepts the whole text as one number or throws. Base 0 lets the prefix choose the base: "0x10"
// is 16, "16" is 16 and "010" is 8.
int64_t parse_number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would
    // otherwise be taken for an overflow here.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // An empty text needs its own test: strtoll stops at once on the terminating zero, which would
    // look like a complete number. The test on *end refuses trailing characters, as in "12ms".
    if (text.empty() || errno != 0 || *end != '\0')
        throw UsageError(what + " is not a number: " + text);
    return value;
}

// Takes a numeric option and checks it against the inclusive range. The fallback is returned
// without that check, so a caller can pass a value outside the range to mean "not given", as fault
// stall does with -1 for --delay-ms. The limits also keep the callers' casts to int within range.
int64_t number_option(Options& options, const std::string& name, int64_t fallback, int64_t least,
                      int64_t most) {
    const auto text = options.take(name);
    if (!text)
        return fallback;
    const int64_t value = parse_number(*text, name);
    if (value < least || value > most)
        throw UsageError(name + " must lie between " + std::to_string(least) + " and " +
                         std::to_string(most));
    return value;
}

// Reads the file byte for byte into memory; an empty file gives an empty vector. The braces select
// the constructor from two iterators, because stream iterators do not convert to uint8_t.
std::vector<uint8_t> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Spells a DFU state as the USB DFU specification does, with hyphens, for the status command.
const char* state_name(int state) {
    switch (state) {
    case dfuIDLE:
        return "dfuIDLE";
    case dfuDNLOAD_SYNC:
        return "dfuDNLOAD-SYNC";
    case dfuDNBUSY:
        return "dfuDNBUSY";
    case dfuDNLOAD_IDLE:
        return "dfuDNLOAD-IDLE";
    case dfuMANIFEST_SYNC:
        return "dfuMANIFEST-SYNC";
    case dfuMANIFEST:
        return "dfuMANIFEST";
    case dfuUPLOAD_IDLE:
        return "dfuUPLOAD-IDLE";
    case dfuERROR:
        return "dfuERROR";
    // A number outside the known states still prints, so status can show a record with an odd
    // state instead of failing.
    default:
        return "unknown";
    }
}

// At least eight digits, padded with zeros: 134219776 becomes "0x08000800". The widest result is 2
// characters of prefix, 16 digits and the terminator, 19 in all, which fits the buffer.
std::string hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<long long>(value));
    return text;
}

// Words a --times count. 0 is the fallback of that option and stands for no limit, so it must not
// be printed as "0 more time(s)".
std::string uses(int times) {
    return times == 0 ? "until cleared" : std::to_string(times) + " more time(s)";
}

// Carries out one command. run() takes --unit and picks the method; the method takes its own
// options, calls finish() so that leftovers are refused, takes locked(), and then loads, changes
// and saves records through dir_. Errors leave as exceptions for main to print, and a method that
// returns gives 0. The takes consume options_, so an object serves for a single run().
class Cli {
public:
    Cli(std::string root, Options options) : dir_(std::move(root)), options_(std::move(options)) {}

    int run(const std::string& command) {
        // Has to come before the next line, which removes --unit from the words. second_unit()
        // needs to tell an explicit "--unit 1" from the fallback 1.
        unit_given_ = options_.has("--unit");
        unit_ = int(number_option(options_, "--unit", 1, 1, max_units));
        if (command == "make")
            return make();
        if (command == "fault")
            return fault();
        if (command == "swap")
            return swap();

        // Every other command works on the unit directory as it is.
        if (command == "status")
            return status();
        if (command == "dump")
            return dump();
        // A unit that is already attached is left as it is, whereas replug calls arrive() whatever
        // the state was.
        if (command == "attach")
            return change_unit([](UnitRecord& unit, BusState& bus, int64_t) {
                if (!unit.state.attached)
                    arrive(unit, bus);
            });
        if (command == "replug")
            return change_unit([](UnitRecord& unit, BusState& bus, int64_t) { arrive(unit, bus); });
        // Clears just the attached flag, so the unit's memory, configuration and faults are still
        // there for a later attach.
        if (command == "detach")
            return change_unit(
                [](UnitRecord& unit, BusState&, int64_t) { unit.state.attached = false; });
        if (command == "remove")
            return remove();
        // One method serves both commands; the comparison turns the command name into the new
        // value of the held flag.
        if (command == "hold-bus" || command == "release-bus")
            return hold_bus(command == "hold-bus");
        throw UsageError("unknown command: " + command);
    }

private:
    // The shared frame of attach, detach and replug: lock, load the unit and the bus, let the
    // callable alter both in memory, and save both. The callable receives the current time as its
    // third argument and should not save anything itself, since both records are written after it
    // returns.
    template <class Change> int change_unit(Change change) {
        options_.finish();
        // Held from before the load until after the saves. If the records were read outside the
        // lock, another command's change made in between would be overwritten.
        const WholeBusLock lock = locked();
        UnitRecord unit = existing_unit();
        BusState bus = dir_.load_bus();
        change(unit, bus, now_ms());
        if (!dir_.save_unit(unit) || !dir_.save_bus(bus))
            throw std::runtime_error("cannot write the state of unit " + std::to_string(unit_));
        return 0;
    }

    // Sets or clears the flag that keeps enumerating runs waiting. It concerns the whole bus, so
    // no unit has to exist under the number in unit_.
    int hold_bus(bool held) {
        options_.finish();
        const WholeBusLock lock = locked();
        BusState bus = dir_.load_bus();
        bus.held = held;
        if (!dir_.save_bus(bus))
            throw std::runtime_error("cannot write the state of the bus in " + dir_.root());
        return 0;
    }

    // The directory's lock, then every unit's in order: no transfer runs while a command
    // changes the units.
    struct WholeBusLock {
        DirLock directory;
        std::vector<DirLock> units;
    };

    // Takes the directory's lock before listing the units. Each command gets its locks here, so no
    // other command can add or remove a unit between the listing and the loop. Callers keep the
    // result in a local variable across their whole load, change and save.
    WholeBusLock locked() const {
        WholeBusLock lock{DirLock(dir_.root()), {}};
        // The directory has to exist for this to succeed, which is why make() creates it first;
        // the other commands report the failure with a hint that no unit was made yet.
        if (!lock.directory.locked())
            throw std::runtime_error("cannot lock " + dir_.root() + "/lock (is there a unit?)");
        // The same order in each command: two processes taking these locks in differing orders
        // could wait for each other for good.
        for (const int index : dir_.units())
            lock.units.emplace_back(dir_.unit_path(index));
        return lock;
    }

    // Loads the selected unit or throws. Call it with the lock held, so that the unit found by
    // has_unit is still there for load_unit.
    UnitRecord existing_unit() const {
        if (!dir_.has_unit(unit_))
            throw std::runtime_error("there is no unit " + std::to_string(unit_) + " in " +
                                     dir_.root());
        return dir_.load_unit(unit_);
    }

    // The unit's memory contents from --firmware and one of the --otp options.
    void take_contents(NewUnit& wanted, const std::string& command) {
        // Without the option wanted.firmware keeps what NewUnit starts with, and no file is read.
        if (const auto path = options_.take("--firmware"))
            wanted.firmware = read_whole_file(*path);
        const auto otp_file = options_.take("--otp");
        const auto otp_type = options_.take("--otp-type");
        const bool otp_blank = options_.take_flag("--otp-blank");
        // Adds up which of the three were given, so none (0) and two or three (2, 3) are both
        // refused. The optionals are tested for presence, not for their value, so "--otp-type 0"
        // counts as given.
        if (int(bool(otp_file)) + int(bool(otp_type)) + int(otp_blank) != 1)
            throw UsageError(command +
                             " needs exactly one of --otp FILE, --otp-type N, --otp-blank");
        if (otp_file)
            wanted.otp = read_whole_file(*otp_file);
        if (otp_type) {
            const int64_t type = parse_number(*otp_type, "--otp-type");
            // Checked before the cast to uint8_t, which would otherwise wrap: 256 would become
            // type 0.
            if (type < 0 || type > 255)
                throw UsageError("--otp-type is a byte, 0 to 255");
            wanted.otp = otp_block_for_type(uint8_t(type));
        }
    }

    // Turns a name into a Leave or throws a UsageError that lists the accepted names; the list in
    // the message has to follow leave_named.
    static Leave parse_leave(const std::string& name) {
        const auto leave = leave_named(name);
        if (!leave)
            throw UsageError("--leave is answers, reset-before-status or reset-before-ack");
        return *leave;
    }

    // The counterpart of parse_leave for --timing, with its own list of names to keep in step with
    // timing_named.
    static Timing parse_timing(const std::string& name) {
        const auto timing = timing_named(name);
        if (!timing)
            throw UsageError("--timing is fast, stm32f4-typical or stm32f4-max");
        return *timing;
    }

    // --leave and --timing, over what `config` holds.
    void take_profiles(UnitConfig& config) {
        if (const auto name = options_.take("--leave"))
            config.leave = parse_leave(*name);
        if (const auto name = options_.take("--timing"))
            config.timing = parse_timing(*name);
    }

    // Creates the unit or replaces the one with this number. All options are read and checked
    // before the directory is touched, so a usage error leaves no new directory behind.
    int make() {
        NewUnit wanted;
        wanted.unit = unit_;
        take_contents(wanted, "make");
        wanted.config.serial = options_.take("--serial").value_or(default_serial(unit_));
        wanted.config.alternates =
            int(number_option(options_, "--alts", max_alternates, 1, max_alternates));
        // The upper limit is one day, 86400000 ms, which still fits an int.
        wanted.config.return_delay_ms = int(number_option(
            options_, "--return-delay-ms", default_return_delay_ms, 0, 24 * 3600 * 1000));
        // Must be asked before the two options are taken below. Their values alone would not tell
        // a given option from a fallback, and the timing check further down needs to know.
        const bool busy_times_given = options_.has("--poll-ms") || options_.has("--erase-ms");
        wanted.config.poll_ms =
            int(number_option(options_, "--poll-ms", default_poll_ms, 0, 60000));
        // Falls back to the poll time just read, not to a constant: "--poll-ms 5" alone makes both
        // times 5 ms, and "--poll-ms 5 --erase-ms 40" keeps them apart.
        wanted.config.erase_ms =
            int(number_option(options_, "--erase-ms", wanted.config.poll_ms, 0, 60000));
        take_profiles(wanted.config);
        // Comes after take_profiles, which sets the timing compared here. The other profiles have
        // busy times of their own, so a given value is refused rather than silently dropped.
        if (busy_times_given && wanted.config.timing != Timing::fast)
            throw UsageError("--poll-ms and --erase-ms go with --timing fast only");
        wanted.attached = !options_.take_flag("--detached");
        options_.finish();

        std::error_code error_code;
        // The lock lives in this directory, so it has to be there before locked(). A directory
        // that already exists is no error for this call.
        std::filesystem::create_directories(dir_.root(), error_code);
        if (error_code)
            throw std::runtime_error("cannot create " + dir_.root() + ": " + error_code.message());
        const WholeBusLock lock = locked();
        BusState bus = dir_.load_bus();
        // make_unit and copy_unit report failure as a message and success as an empty string; the
        // message becomes an exception so that main exits 1.
        const std::string error = make_unit(dir_, bus, wanted);
        if (!error.empty())
            throw std::runtime_error(error);
        dir_.save_bus(bus);
        return 0;
    }

    // Another unit in the same port: the old one is gone at once, the new one arrives later,
    // all in one hold of the lock, so no dfu-util run sees a mixture of the two.
    int swap() {
        NewUnit wanted;
        wanted.unit = unit_;
        take_contents(wanted, "swap");
        const auto serial = options_.take("--serial");
        const int64_t after_ms = number_option(options_, "--after-ms", 0, 0, 24 * 3600 * 1000);
        // Taken as text for now, because the words must be used up before finish(), while the
        // values go on top of the old unit's configuration, which can be loaded only under the
        // lock.
        const auto leave_name = options_.take("--leave");
        const auto timing_name = options_.take("--timing");
        options_.finish();

        const WholeBusLock lock = locked();
        const UnitRecord old = existing_unit();
        // Starts from everything the old unit was configured with, such as its alternates and
        // return delay; the lines below replace only leave, timing and serial. The order matters,
        // as this assignment would overwrite them.
        wanted.config = old.config;
        if (leave_name)
            wanted.config.leave = parse_leave(*leave_name);
        if (timing_name)
            wanted.config.timing = parse_timing(*timing_name);
        // The default is the default serial of the next unit number, wrapping at the end: unit 1
        // gets that of unit 2, and unit max_units gets that of unit 1.
        wanted.config.serial = serial.value_or(default_serial(unit_ % max_units + 1));
        // With an equal serial the swap could not be told from the same unit coming back. This
        // throws before make_unit, so the old unit is still whole.
        if (wanted.config.serial == old.config.serial)
            throw UsageError("the new unit needs a serial other than " + old.config.serial);
        BusState bus = dir_.load_bus();
        const std::string error = make_unit(dir_, bus, wanted);
        if (!error.empty())
            throw std::runtime_error(error);
        // Loaded again because make_unit has just written a new record; saving a copy of the old
        // one would undo the swap.
        UnitRecord swapped = dir_.load_unit(unit_);
        // An absolute time, not a duration: with --after-ms 3000 the unit is off the bus until
        // three seconds after this line. The record already describes the new unit while it is
        // away.
        swapped.state.absent_until_ms = now_ms() + after_ms;
        if (!dir_.save_unit(swapped) || !dir_.save_bus(bus))
            throw std::runtime_error("cannot write the state of unit " + std::to_string(unit_));
        return 0;
    }

    // Arms or clears one fault. parse_fault reads and checks the options first and returns a
    // function; that function is applied to the unit's faults under the lock. A wrong option
    // therefore costs neither a lock nor a write.
    int fault() {
        const auto kind = options_.take_word();
        if (!kind)
            throw UsageError("fault needs a kind: vanish, stall, stall-download, slow-upload, "
                             "hold-download, freeze-upload, corrupt-read, no-serial, "
                             "ignore-erase, access-denied, busy, hang, second-unit or clear");
        // Handled apart because it creates a unit and changes the bus record, while the other
        // kinds just change the faults of a unit that exists.
        if (*kind == "second-unit")
            return second_unit();
        const std::function<void(UnitFaults&)> arm = parse_fault(*kind);
        options_.finish();

        const WholeBusLock lock = locked();
        UnitRecord unit = existing_unit();
        // Sets the fields of this one kind, so faults armed earlier stay armed beside it; "clear"
        // is the exception and resets them all.
        arm(unit.faults);
        if (!dir_.save_unit(unit))
            throw std::runtime_error("cannot write the faults of unit " + std::to_string(unit_));
        return 0;
    }

    // Reads the options of one fault; the change it makes to a unit's faults.
    std::function<void(UnitFaults&)> parse_fault(const std::string& kind) {
        if (kind == "vanish") {
            const auto text = options_.take("--after-bytes");
            if (!text)
                throw UsageError("fault vanish needs --after-bytes N");
            const int64_t bytes = parse_number(*text, "--after-bytes");
            // Negative counts are refused because a negative value in the record means "not
            // armed", as the tests in print_unit show. 0 is a valid count.
            if (bytes < 0)
                throw UsageError("--after-bytes cannot be negative");
            // The counter goes back to 0 with the limit, so N counts from this command on: after
            // 4096 bytes of earlier downloads, "--after-bytes 2048" still allows 2048 more.
            return [bytes](UnitFaults& f) {
                f.vanish_after_bytes = bytes;
                f.downloaded_bytes = 0;
            };
        }
        if (kind == "stall") {
            const std::string alternate_text = options_.take("--alt").value_or("2");
            // -1 stands for any alternate, and print_unit shows a negative number as "any".
            const int alternate =
                alternate_text == "any" ? -1 : int(parse_number(alternate_text, "--alt"));
            const std::string error = options_.take("--error").value_or("pipe");
            if (error != "pipe" && error != "timeout")
                throw UsageError("--error is pipe or timeout");
            // -1 lies outside the permitted 0 to 600000 and so records that no delay was given,
            // which differs from an explicit 0.
            const int delay_ms = int(number_option(options_, "--delay-ms", -1, 0, 600000));
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [=](UnitFaults& f) {
                f.stall = true;
                f.stall_alternate = alternate;
                f.stall_timeout = error == "timeout";
                f.stall_delay_ms = delay_ms;
                f.stall_times = times;
            };
        }
        if (kind == "corrupt-read") {
            // The upper limit is the largest 32-bit address. It is kept in an int64_t, which
            // leaves negative values free to mean "not armed".
            const int64_t address =
                number_option(options_, "--address", flash_base + 0x800, 0, 0xffffffffll);
            // Starts at 1, as XOR with 0 would give the byte back unchanged. With the default
            // 0x01, 0x20 reads as 0x21.
            const int xor_mask = int(number_option(options_, "--xor", 0x01, 1, 0xff));
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [=](UnitFaults& f) {
                f.corrupt_address = address;
                f.corrupt_xor = xor_mask;
                f.corrupt_times = times;
            };
        }
        if (kind == "stall-download") {
            const auto text = options_.take("--after-bytes");
            if (!text)
                throw UsageError("fault stall-download needs --after-bytes N");
            const int64_t bytes = parse_number(*text, "--after-bytes");
            if (bytes < 0)
                throw UsageError("--after-bytes cannot be negative");
            // Uses a counter separate from the one of vanish, so both faults can be armed together
            // and each counts from its own arming.
            return [bytes](UnitFaults& f) {
                f.stall_download_after_bytes = bytes;
                f.stall_downloaded_bytes = 0;
            };
        }
        if (kind == "hold-download") {
            const auto text = options_.take("--after-bytes");
            if (!text)
                throw UsageError("fault hold-download needs --after-bytes N");
            const int64_t bytes = parse_number(*text, "--after-bytes");
            if (bytes < 0)
                throw UsageError("--after-bytes cannot be negative");
            // Clears the held flag as well as the counter: arming again during a hold starts a new
            // count instead of keeping the old hold.
            return [bytes](UnitFaults& f) {
                f.hold_download_after_bytes = bytes;
                f.held_downloaded_bytes = 0;
                f.download_held = false;
            };
        }
        if (kind == "slow-upload") {
            // Asked for explicitly because number_option would quietly fall back to 0, arming a
            // fault with no delay. An explicit "--delay-ms 0" is accepted.
            if (!options_.has("--delay-ms"))
                throw UsageError("fault slow-upload needs --delay-ms MS");
            const int ms = int(number_option(options_, "--delay-ms", 0, 0, 600000));
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [=](UnitFaults& f) {
                f.slow_upload_ms = ms;
                f.slow_upload_times = times;
            };
        }
        if (kind == "freeze-upload") {
            const auto text = options_.take("--after-bytes");
            if (!text)
                throw UsageError("fault freeze-upload needs --after-bytes N");
            const int64_t bytes = parse_number(*text, "--after-bytes");
            if (bytes < 0)
                throw UsageError("--after-bytes cannot be negative");
            // No counter is reset here, unlike the download faults: N is measured from the start
            // of an upload, not from the moment of arming.
            return [bytes](UnitFaults& f) { f.freeze_upload_after_bytes = bytes; };
        }
        // This kind and ignore-erase read no options, so a --times given with them is left over
        // and refused by finish().
        if (kind == "no-serial")
            return [](UnitFaults& f) { f.no_serial = true; };
        if (kind == "ignore-erase")
            return [](UnitFaults& f) { f.ignore_erase = true; };
        if (kind == "access-denied") {
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [times](UnitFaults& f) {
                f.access_denied = true;
                f.access_denied_times = times;
            };
        }
        if (kind == "busy") {
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [times](UnitFaults& f) {
                f.busy = true;
                f.busy_times = times;
            };
        }
        if (kind == "hang") {
            const int ms = int(number_option(options_, "--ms", 600000, 0, 3600000));
            const int times = int(number_option(options_, "--times", 0, 0, 1000000));
            return [=](UnitFaults& f) {
                f.hang = true;
                f.hang_ms = ms;
                f.hang_times = times;
            };
        }
        // Replaces the whole structure with its defaults, so a field added to UnitFaults is
        // cleared too, provided its default means "not armed".
        if (kind == "clear")
            return [](UnitFaults& f) { f = UnitFaults{}; };
        throw UsageError("unknown fault: " + kind);
    }

    // Copies unit --from into a new number and schedules its arrival by run count. The copy and
    // the bus record are written in one hold of the lock, so no run sees the copy without its
    // schedule.
    int second_unit() {
        const int from = int(number_option(options_, "--from", 1, 1, max_units));
        // unit_ is 1 when --unit is absent, the same as the default source, so the default target
        // has to be chosen here. "--from 2" without --unit therefore fails the check below.
        const int to = unit_given_ ? unit_ : 2;
        const std::string serial = options_.take("--serial").value_or(default_serial(to));
        const int64_t after_runs = number_option(options_, "--after-runs", 0, 0, 1000000);
        options_.finish();
        if (to == from)
            throw UsageError("the second unit needs a number of its own (--unit)");

        const WholeBusLock lock = locked();
        BusState bus = dir_.load_bus();
        const std::string error = copy_unit(dir_, bus, from, to, serial);
        if (!error.empty())
            throw std::runtime_error(error);
        bus.arriving_unit = to;
        // Turns "N more runs" into a number on the bus's run counter: with 4 runs so far and
        // --after-runs 2 this is 6, and status announces the arrival at run 7.
        bus.arrives_after_run = bus.runs + after_runs;
        if (!dir_.save_bus(bus))
            throw std::runtime_error("cannot write the bus state");
        return 0;
    }

    // Deletes the unit's directory with everything in it. The whole bus is locked meanwhile, as
    // for the other changes.
    int remove() {
        options_.finish();
        const WholeBusLock lock = locked();
        // Called for its exception alone. remove_all treats a missing path as success, so removing
        // a unit that does not exist would otherwise seem to work.
        existing_unit();
        std::error_code error_code;
        std::filesystem::remove_all(dir_.unit_path(unit_), error_code);
        if (error_code)
            throw std::runtime_error("cannot remove " + dir_.unit_path(unit_) + ": " +
                                     error_code.message());
        return 0;
    }

    // Copies the start of the flash or of the OTP block to a file. The output is opened after the
    // memory has been read, so a failed read leaves an existing file as it was.
    int dump() {
        const bool flash = options_.take_flag("--flash");
        // A flag here, whereas make and swap take --otp with a file name after it.
        const bool otp = options_.take_flag("--otp");
        const auto out = options_.take("--out");
        // Equality covers both mistakes at once: neither kind given and both given.
        if (flash == otp || !out)
            throw UsageError("dump needs --flash or --otp, and --out FILE");
        const int alternate = flash ? flash_alternate : otp_alternate;
        const uint32_t whole = flash ? layout_of(flash_alternate).size() : otp_block_size;
        // The size of the chosen memory is both the default and the limit, so the read from offset
        // 0 stays within it. A length of 0 writes an empty file.
        const auto length = uint32_t(number_option(options_, "--length", whole, 0, whole));
        options_.finish();

        const WholeBusLock lock = locked();
        existing_unit();
        std::vector<uint8_t> bytes(length);
        if (!UnitMemory(dir_, unit_).read(alternate, 0, bytes.data(), length))
            throw std::runtime_error("cannot read the memory of unit " + std::to_string(unit_));
        std::ofstream file(*out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Tests all three steps together: a failed open or write leaves the stream in a failed
        // state, and flushing brings out errors, such as a full disk, that buffering had put off.
        if (!file.flush())
            throw std::runtime_error("cannot write " + *out);
        return 0;
    }

    // Reads everything under the lock, so that the bus line and the units belong to the same
    // moment.
    int status() {
        options_.finish();
        const WholeBusLock lock = locked();
        const BusState bus = dir_.load_bus();
        // Read once, so that the remaining times of all units are measured from the same instant.
        const int64_t now = now_ms();
        std::cout << "directory " << dir_.root() << ": " << bus.runs << " dfu-util run(s)";
        // 0 means that no unit is due, which works because unit numbers start at 1.
        if (bus.arriving_unit != 0)
            std::cout << "; unit " << bus.arriving_unit << " arrives at run "
                      << bus.arrives_after_run + 1;
        // Tells a test that enumerating runs are still waiting for release-bus.
        if (bus.held)
            std::cout << "; held";
        std::cout << '\n';
        for (const int index : dir_.units())
            print_unit(dir_.load_unit(index), now);
        return 0;
    }

    // Prints one unit with its position, configuration, bootloader state and faults. It reads
    // nothing but its arguments, so the caller's lock and clock value apply.
    static void print_unit(const UnitRecord& unit, int64_t now) {
        const UnitState& s = unit.state;
        std::cout << "unit " << unit.index << ": ";
        // Detached is tested first: such a unit has no return time to show. An attached one can
        // still be off the bus until absent_until_ms, and the difference to now is the wait that
        // is left.
        if (!s.attached)
            std::cout << "detached\n";
        else if (!is_present(s, now))
            std::cout << "off the bus, back in " << s.absent_until_ms - now << " ms\n";
        else
            std::cout << "present\n";
        std::cout << "  serial " << unit.config.serial << ", " << unit.config.alternates
                  << " alternate(s), devnum " << s.devnum << ", path 1-" << unit.index << '\n'
                  << "  bootloader " << state_name(s.dfu_state) << ", status " << s.dfu_status
                  << ", alternate " << s.alternate << ", address " << hex(s.address) << '\n'
                  << "  return delay " << unit.config.return_delay_ms << " ms, poll "
                  << unit.config.poll_ms << " ms, erase " << unit.config.erase_ms << " ms\n"
                  << "  leave " << name_of(unit.config.leave) << ", timing "
                  << name_of(unit.config.timing) << '\n';

        const UnitFaults& f = unit.faults;
        std::vector<std::string> faults;
        // The byte limits, delays and the corrupt address count as armed from 0 upwards, the
        // remaining kinds have a flag. Testing them for non-zero would hide a fault armed with
        // "--after-bytes 0".
        if (f.vanish_after_bytes >= 0)
            faults.push_back("vanish after " + std::to_string(f.vanish_after_bytes) + " bytes (" +
                             std::to_string(f.downloaded_bytes) + " so far)");
        if (f.stall_download_after_bytes >= 0)
            faults.push_back("download stalls after " +
                             std::to_string(f.stall_download_after_bytes) + " bytes (" +
                             std::to_string(f.stall_downloaded_bytes) + " so far)");
        // A hold in progress is reported instead of its limit, because the limit is still set
        // while the download is held.
        if (f.download_held)
            faults.push_back("download held");
        else if (f.hold_download_after_bytes >= 0)
            // Armed, not yet reached: worded apart, so that "download held" means the hold.
            faults.push_back("download holds after " + std::to_string(f.hold_download_after_bytes) +
                             " bytes (" + std::to_string(f.held_downloaded_bytes) + " so far)");
        if (f.slow_upload_ms >= 0)
            faults.push_back("flash uploads answered after " + std::to_string(f.slow_upload_ms) +
                             " ms, " + uses(f.slow_upload_times));
        if (f.freeze_upload_after_bytes >= 0)
            faults.push_back("flash uploads freeze after " +
                             std::to_string(f.freeze_upload_after_bytes) + " bytes");
        if (f.stall)
            faults.push_back(std::string(f.stall_timeout ? "time-out" : "stall") +
                             " on uploads from alternate " +
                             (f.stall_alternate < 0 ? "any" : std::to_string(f.stall_alternate)) +
                             ", " + uses(f.stall_times));
        if (f.corrupt_address >= 0)
            faults.push_back("byte at " + hex(f.corrupt_address) + " reads XOR " +
                             std::to_string(f.corrupt_xor) + ", " + uses(f.corrupt_times));
        if (f.no_serial)
            faults.push_back("serial unreadable");
        if (f.ignore_erase)
            faults.push_back("erase ignored");
        if (f.access_denied)
            faults.push_back("access denied on open, " + uses(f.access_denied_times));
        if (f.busy)
            faults.push_back("interface busy, " + uses(f.busy_times));
        if (f.hang)
            faults.push_back("enumeration hangs " + std::to_string(f.hang_ms) + " ms, " +
                             uses(f.hang_times));
        std::cout << "  faults:";
        if (faults.empty())
            std::cout << " none";
        // One space before the first entry and "; " between entries, giving "faults: a; b".
        for (size_t i = 0; i < faults.size(); ++i)
            std::cout << (i ? "; " : " ") << faults[i];
        std::cout << '\n';
    }

    VunitDir dir_;
    Options options_;
    // Set by run() from --unit before a command method uses it, and within 1 to max_units from
    // then on.
    int unit_ = 1;
    // Read by second_unit() alone, where a missing --unit means 2 instead of 1.
    bool unit_given_ = false;
};

} // namespace

// Handles the words before the command, hands the rest to Cli and turns exceptions into exit
// codes: 0 for success, 1 for a failure while working, 2 for a usage error.
int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        // Comes before the search for a directory, so help works without one. A call with no words
        // prints the same text but exits 2, as nothing was asked for.
        if (words.empty() || words[0] == "--help" || words[0] == "-h") {
            std::cout << usage_text;
            return words.empty() ? 2 : 0;
        }
        std::string root = VunitDir::root_from_environment();
        // Recognised only as the first word, where it overrides the environment. Further back it
        // would reach Options and be refused as unexpected.
        if (words.size() >= 2 && words[0] == "--dir") {
            root = words[1];
            words.erase(words.begin(), words.begin() + 2);
        }
        if (root.empty())
            throw UsageError("no unit directory: set VELANTO_VUNIT_DIR or pass --dir DIR");
        // Possible only after --dir and its value were removed, since an empty command line was
        // dealt with above.
        if (words.empty())
            throw UsageError("no command given");
        // A copy, because the next line erases the word it comes from.
        const std::string command = words[0];
        words.erase(words.begin());
        return Cli(root, Options(std::move(words))).run(command);
    } catch (const UsageError& error) {
        std::cerr << "velanto-vunit: " << error.what() << "\n\n" << usage_text;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "velanto-vunit: " << error.what() << '\n';
        return 1;
    }
}
