/*
 * Turns the argument list into a ParsedCommandLine and builds the help and version texts, without
 * printing or exiting. The outcome starts as error, so an early return with a message is a
 * refusal, and it becomes run only after the last check has passed. Checks go one by one and the
 * first problem found is the one told. Syntax comes first, then help and version, then the command
 * word, and last the options' values and whether they suit the command.
 */
#include "cli_options.h"

#include "desired_firmware.h"
#include "scan.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <map>

namespace cli {

namespace {

// Help and messages speak the language the program installed.
struct Words {
    // Gives tr() the translation context "cli::CommandLine". run_program looks up its hint under
    // the same context, so a new name here would have to be matched there and in the translations.
    Q_DECLARE_TR_FUNCTIONS(cli::CommandLine)
};

// The command word is looked up exactly, case included. A new Subcommand cannot be reached from
// the command line until it has an entry here.
const std::map<QString, Subcommand> subcommands = {
    {"list", Subcommand::list},     {"info", Subcommand::info},   {"upgrade", Subcommand::upgrade},
    {"verify", Subcommand::verify}, {"bench", Subcommand::bench},
};

// The longest --wait accepted: a day, which no bench waits for.
constexpr int longest_wait_seconds = 24 * 60 * 60;

// A whole number within bounds, or the message that names the option.
bool read_number(const QCommandLineParser& parser, const QCommandLineOption& option, int least,
                 int most, int* value, QString* message) {
    // toInt clears the flag for empty text, for trailing letters as in "5x" and for numbers too
    // large for an int. The value is stored even when it is then refused, so callers must return
    // on false. With bounds 1 to 1000, "--jobs 0" parses but fails the lower bound, and the
    // message names jobs, both bounds and the text "0".
    bool is_number = false;
    const QString text = parser.value(option);
    *value = text.toInt(&is_number);
    if (is_number && *value >= least && *value <= most) {
        return true;
    }
    *message =
        Words::tr("--%1 needs a whole number from %2 to %3, not: %4")
            .arg(option.names().front(), QString::number(least), QString::number(most), text);
    return false;
}

// A USB path as dfu-util and the kernel name it: bus, dash, port numbers joined by dots.
bool is_usb_path(const QString& path) {
    // The anchors make the whole text count: "1-1.2" and "3-4" match, while "1-", "usb1" and "1.2"
    // do not. Being static, the pattern is built once.
    static const QRegularExpression usb_path("^[0-9]+-[0-9]+(\\.[0-9]+)*$");
    return usb_path.match(path).hasMatch();
}

} // namespace

// The whole text is one translation key, so changing a single character here makes existing
// translations miss and the English show. Figures such as the default wait of 300 are typed by
// hand and have to be kept equal to those in Options.
QString help_text() {
    return Words::tr(
        "Usage: velanto-upgrade-cli [options] list|info|upgrade|verify|bench\n"
        "\n"
        "Upgrades Velanto studio flash units in their USB DfuSe bootloader (0483:df11).\n"
        "\n"
        "Commands:\n"
        "  list     every unit in bootloader mode: serial, USB path, product, firmware\n"
        "           revision and whether it needs the upgrade\n"
        "  info     everything read from one unit and how it compares with the image\n"
        "  upgrade  write the embedded firmware when the revision differs, wait for the\n"
        "           unit to come back in bootloader mode and verify it byte for byte\n"
        "  verify   read the unit's flash back and compare it with the image\n"
        "  bench    upgrade every unit plugged in, side by side, once per plug, until\n"
        "           stopped (Ctrl+C); one line per unit, then a summary\n"
        "\n"
        "Options:\n"
        "  --serial S      drive the unit with serial S; without it exactly one unit\n"
        "                  must be attached\n"
        "  --force         upgrade: write even when the unit runs the embedded revision\n"
        "  --wait SECONDS  upgrade, bench: wait that long for a unit to return\n"
        "                  (default 300)\n"
        "  --count N       bench: stop once N units have an outcome\n"
        "  --idle-exit S   bench: stop after S seconds without a unit\n"
        "  --jobs N        bench: drive at most N units at once (default: all)\n"
        "  --ports LIST    bench: drive only the units at these USB paths, e.g. 1-1.2,3-4\n"
        "  --simulator     send every dfu-util command to the simulator script\n"
        "  --json          print one JSON object per line for each event, on standard\n"
        "                  output\n"
        "  --verbose       write each dfu-util command and its result to standard error\n"
        "  -h, --help      show this help\n"
        "  -v, --version   show the version and the carried firmware image\n"
        "\n"
        "Exit status: 0 done (verified or already current), 1 usage, 2 no unit or several\n"
        "without --serial (or the unit is busy), 3 the unit cannot be upgraded here\n"
        "(other product, blank OTP block), 4 verification differs, 5 a read or write\n"
        "failed (or the working files cannot be put into TMPDIR, or the working image or\n"
        "dfu-util is not the one carried), 6 access denied, 7 written but not verified\n"
        "(the unit did not come back), 128+N stopped by signal N. bench: 0 when every\n"
        "unit ended verified or current, else the worst of its units' statuses (6, 5, 4,\n"
        "7, 2, 3 in that order), 2 when another bench runs.\n");
}

// An invalid image loses only its revision, shown as "(unreadable)"; product and hash are still
// printed. The four values go in by a single arg() call, so a percent sign inside one of them is
// not taken for a placeholder.
QString carried_image_line(const DFU::DesiredFirmware& image) {
    const QString revision = image.valid() ? image.revision : QString("(unreadable)");
    return QString("firmware image %1 for %2 (product type %3), SHA-256 %4\n")
        .arg(revision, image.info.product.product_name(),
             QString::number(image.info.product.raw_type), QString::fromLatin1(image.sha256));
}

// The version macros are joined to the literals at compile time and so must be string literals
// themselves; only the image line is built at run time.
QString version_text() {
    return QStringLiteral("velanto-upgrade-cli " VELANTO_VERSION "\n"
                          "bundled dfu-util " VELANTO_DFU_UTIL_VERSION "\n") +
           carried_image_line(DFU::carried_desired_firmware());
}

ParsedCommandLine parse_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    // A single dash before a word is read as a long option, so "-force" equals "--force". In
    // return short options cannot be bundled: "-hv" is looked up as one option named "hv" and
    // refused.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option with a value name takes a value, the others are flags. The descriptions stay empty
    // because help_text() supplies the help instead of the parser.
    const QCommandLineOption serial("serial", "", "S");
    const QCommandLineOption force("force");
    const QCommandLineOption wait("wait", "", "SECONDS");
    const QCommandLineOption simulator("simulator");
    const QCommandLineOption json("json");
    const QCommandLineOption verbose("verbose");
    const QCommandLineOption count("count", "", "N");
    const QCommandLineOption idle_exit("idle-exit", "", "SECONDS");
    const QCommandLineOption jobs("jobs", "", "N");
    const QCommandLineOption ports("ports", "", "LIST");
    const QCommandLineOption help(QStringList{"h", "help"});
    // -v as in the window program.
    const QCommandLineOption version(QStringList{"v", "version"});
    parser.addOptions({serial, force, wait, simulator, json, verbose, count, idle_exit, jobs, ports,
                       help, version});

    ParsedCommandLine parsed;
    // parse() reports a failure to the caller, where process() would end the program. It skips the
    // first element as the program's name, hence the name put in front; without it the first real
    // argument would be lost.
    if (!parser.parse(QStringList{"velanto-upgrade-cli"} + arguments)) {
        parsed.message = parser.errorText();
        return parsed;
    }
    // Tested before the command word is required, so "--help" alone is enough. Help wins over
    // version when both are given, but an unknown option has already been refused above.
    if (parser.isSet(help)) {
        parsed.outcome = ParsedCommandLine::help;
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.outcome = ParsedCommandLine::version;
        return parsed;
    }

    const QStringList words = parser.positionalArguments();
    if (words.size() != 1) {
        parsed.message = words.isEmpty()
                             ? Words::tr("no command given")
                             : Words::tr("one command only, not: %1").arg(words.join(" "));
        return parsed;
    }
    const auto subcommand = subcommands.find(words.front());
    if (subcommand == subcommands.end()) {
        parsed.message = Words::tr("unknown command: %1").arg(words.front());
        return parsed;
    }

    // A reference into the result: a later refusal returns options that are partly filled in, so
    // they count only when the outcome is run.
    Options& options = parsed.options;
    options.subcommand = subcommand->second;
    options.force = parser.isSet(force);
    options.simulator = parser.isSet(simulator);
    options.json = parser.isSet(json);
    options.verbose = parser.isSet(verbose);
    if (parser.isSet(serial)) {
        options.serial = parser.value(serial);
        // Whatever a unit's USB serial string can be is taken (the lock file's name is made
        // safe from it); what none can be is refused and not echoed back to the terminal.
        if (!DFU::is_usable_serial(options.serial) ||
            options.serial.size() > DFU::longest_usb_serial) {
            parsed.message = Words::tr("--serial needs a unit's serial as list shows it: 1 to %1 "
                                       "characters, without commas or control characters")
                                 .arg(DFU::longest_usb_serial);
            return parsed;
        }
    }
    // Unlike the bench's numbers, 0 is accepted here. The range is 0 to 86400, and without the
    // option the default from Options stays. No command refuses --wait.
    if (parser.isSet(wait)) {
        bool is_number = false;
        options.wait_seconds = parser.value(wait).toInt(&is_number);
        if (!is_number || options.wait_seconds < 0 || options.wait_seconds > longest_wait_seconds) {
            parsed.message = Words::tr("--wait needs a number of seconds from 0 to %1, not: %2")
                                 .arg(QString::number(longest_wait_seconds), parser.value(wait));
            return parsed;
        }
    }
    const bool bench = options.subcommand == Subcommand::bench;
    // "upgrade --jobs 2" ends here with "--jobs belongs to bench". With several such options, the
    // first in this list is named, whatever their order on the command line.
    for (const QCommandLineOption* only_bench : {&count, &idle_exit, &jobs, &ports}) {
        if (parser.isSet(*only_bench) && !bench) {
            parsed.message = Words::tr("--%1 belongs to bench").arg(only_bench->names().front());
            return parsed;
        }
    }
    // Comes before the general check of --force below, so that bench gets its own explanation. If
    // both options are given, serial is the one named.
    if (bench && (parser.isSet(serial) || options.force)) {
        parsed.message = Words::tr("bench drives every unit plugged in and takes no --%1")
                             .arg(parser.isSet(serial) ? "serial" : "force");
        return parsed;
    }
    // The lower bound is 1 for all three numbers because 0 is the default in Options that means no
    // limit; leaving the option out is the way to get it.
    if (parser.isSet(count) &&
        !read_number(parser, count, 1, 1000000, &options.count, &parsed.message)) {
        return parsed;
    }
    if (parser.isSet(idle_exit) && !read_number(parser, idle_exit, 1, longest_wait_seconds,
                                                &options.idle_exit_seconds, &parsed.message)) {
        return parsed;
    }
    if (parser.isSet(jobs) && !read_number(parser, jobs, 1, 1000, &options.jobs, &parsed.message)) {
        return parsed;
    }
    if (parser.isSet(ports)) {
        // Empty parts are dropped, so "1-1.2,,3-4" gives two paths. A part made only of spaces
        // survives the split, is trimmed to nothing and then fails the pattern.
        options.ports = parser.value(ports).split(',', Qt::SkipEmptyParts);
        // Taken by reference so that the trimmed path is what the options keep: "1-1.2, 3-4" is
        // stored without the space.
        for (QString& path : options.ports) {
            path = path.trimmed();
            if (!is_usb_path(path)) {
                parsed.message =
                    Words::tr("--ports needs USB paths such as 1-1.2,3-4, not: '%1'").arg(path);
                return parsed;
            }
        }
        // A value such as "," leaves no path at all. It has to be refused, since an empty list in
        // Options means every path and the bench would drive units the user meant to exclude.
        if (options.ports.isEmpty()) {
            parsed.message = Words::tr("--ports needs at least one USB path, such as 1-1.2");
            return parsed;
        }
    }
    // Bench with --force has already returned, so this refuses it for list, info and verify.
    if (options.force && options.subcommand != Subcommand::upgrade) {
        parsed.message = Words::tr("--force belongs to upgrade");
        return parsed;
    }
    if (options.serial.isEmpty() == false && options.subcommand == Subcommand::list) {
        parsed.message = Words::tr("list shows every unit and takes no --serial");
        return parsed;
    }
    parsed.outcome = ParsedCommandLine::run;
    return parsed;
}

} // namespace cli
