/*
 * Calls the command-line functions directly, without starting the program. Most tests are tables:
 * a slot ending in _data adds the rows, and QTest runs the slot of the same name once for each,
 * where QFETCH or QTEST picks the columns by name. The arguments go through parse_command_line,
 * whose result holds an outcome, an error message and the options; which of these are checked
 * depends on the outcome. Further tests cover the bench's reading of udev lines and the help and
 * version texts. The class has no fields, so no test depends on another or on their order.
 */
#include "bench_watch.h"
#include "cli_options.h"

#include <QtTest>

using cli::ParsedCommandLine;
using cli::Subcommand;

// QTest keeps table values by their meta-type, so both enums are declared here, at global scope
// and ahead of the columns that use them.
Q_DECLARE_METATYPE(ParsedCommandLine::Outcome)
Q_DECLARE_METATYPE(Subcommand)

class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    // In a row that does not end in run, the subcommand, the serial and the wait are mere fillers
    // that the test never compares. In the run rows, 300 is the wait expected when --wait is
    // absent.
    void command_line_is_read_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ParsedCommandLine::Outcome>("outcome");
        QTest::addColumn<Subcommand>("subcommand");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("message"); // a fragment of the error message

        const auto run = ParsedCommandLine::run;
        const auto error = ParsedCommandLine::error;
        QTest::newRow("list") << QStringList{"list"} << run << Subcommand::list << "" << 300 << "";
        QTest::newRow("upgrade with serial and wait")
            << QStringList{"upgrade", "--serial", "3A7F21B04C19", "--wait", "20"} << run
            << Subcommand::upgrade << "3A7F21B04C19" << 20 << "";
        // Covers two things at once: options may stand ahead of the command, and a value may be
        // joined to its option with an equals sign.
        QTest::newRow("options before the command")
            << QStringList{"--json", "--serial=AB12", "verify"} << run << Subcommand::verify
            << "AB12" << 300 << "";
        // Zero is a valid wait, unlike a --count of zero, which is refused in the bench rows.
        QTest::newRow("wait of zero")
            << QStringList{"upgrade", "--wait", "0"} << run << Subcommand::upgrade << "" << 0 << "";
        // The command is unknown and would be an error by itself, but a request for help is
        // answered first.
        QTest::newRow("help wins") << QStringList{"bogus", "--help"} << ParsedCommandLine::help
                                   << Subcommand::list << "" << 300 << "";
        QTest::newRow("version") << QStringList{"--version"} << ParsedCommandLine::version
                                 << Subcommand::list << "" << 300 << "";
        // The short -v asks for the version; --verbose has to be written out.
        QTest::newRow("-v") << QStringList{"info", "-v"} << ParsedCommandLine::version
                            << Subcommand::list << "" << 300 << "";
        QTest::newRow("no command")
            << QStringList{} << error << Subcommand::list << "" << 300 << "no command given";
        QTest::newRow("two commands") << QStringList{"info", "verify"} << error << Subcommand::list
                                      << "" << 300 << "one command only";
        QTest::newRow("unknown command") << QStringList{"flash"} << error << Subcommand::list << ""
                                         << 300 << "unknown command: flash";
        QTest::newRow("unknown option")
            << QStringList{"list", "--fast"} << error << Subcommand::list << "" << 300 << "fast";
        QTest::newRow("serial without value") << QStringList{"info", "--serial"} << error
                                              << Subcommand::list << "" << 300 << "serial";
        // Here the option does have a value, an empty one. It must not pass for an absent
        // --serial, which also reads as an empty string in the options.
        QTest::newRow("empty serial") << QStringList{"info", "--serial", ""} << error
                                      << Subcommand::list << "" << 300 << "--serial needs";
        // Every serial that list can show is taken: the simulator's and a virtual unit's are
        // not hexadecimal, and a lower-case one names the same unit.
        QTest::newRow("serial of letters and digits")
            << QStringList{"info", "--serial", "BENCH0001"} << run << Subcommand::info
            << "BENCH0001" << 300 << "";
        // Taken as typed: the expected serial is still in lower case, so matching it with a unit's
        // own spelling is left to later code.
        QTest::newRow("serial in lower case")
            << QStringList{"info", "--serial", "206d32a35201"} << run << Subcommand::info
            << "206d32a35201" << 300 << "";
        QTest::newRow("serial with a blank and a slash")
            << QStringList{"info", "--serial", "AB 12/../x"} << run << Subcommand::info
            << "AB 12/../x" << 300 << "";
        // The length of a USB string descriptor is one byte, 255 at most, and covers a 2-byte
        // header and 2 bytes per character. 126 characters take 2 + 252 = 254 bytes; 127 would
        // take 256.
        QTest::newRow("serial of the longest USB string")
            << QStringList{"info", "--serial", QString(126, 'A')} << run << Subcommand::info
            << QString(126, 'A') << 300 << "";
        // What no USB serial can be, and what dfu-util's -S cannot name, is refused without
        // being echoed.
        QTest::newRow("serial longer than a USB string")
            << QStringList{"info", "--serial", QString(127, 'A')} << error << Subcommand::list << ""
            << 300 << "1 to 126 characters";
        // For dfu-util's -S a comma separates two serials, so AB,CD would not name one unit.
        QTest::newRow("serial with a comma")
            << QStringList{"info", "--serial", "AB,CD"} << error << Subcommand::list << "" << 300
            << "without commas or control characters";
        // The hexadecimal escape ends at the bracket, so the string holds the ESC character
        // followed by [2J. With this row, the check for ESC in command_line_is_read has something
        // to find.
        QTest::newRow("serial with an escape sequence")
            << QStringList{"info", "--serial", "AB\x1b[2J"} << error << Subcommand::list << ""
            << 300 << "--serial needs a unit's serial";
        // Length and characters would pass; this serial is refused for its value alone.
        QTest::newRow("serial that dfu-util could not read")
            << QStringList{"info", "--serial", "UNKNOWN"} << error << Subcommand::list << "" << 300
            << "--serial needs";
        QTest::newRow("wait not a number") << QStringList{"upgrade", "--wait", "soon"} << error
                                           << Subcommand::list << "" << 300 << "soon";
        QTest::newRow("negative wait") << QStringList{"upgrade", "--wait", "-5"} << error
                                       << Subcommand::list << "" << 300 << "--wait";
        QTest::newRow("force outside upgrade") << QStringList{"verify", "--force"} << error
                                               << Subcommand::list << "" << 300 << "--force";
        QTest::newRow("list with serial") << QStringList{"list", "--serial", "AB"} << error
                                          << Subcommand::list << "" << 300 << "--serial";
    }

    // An error is checked by a fragment of its message and ends there. Help and version need an
    // empty message but no options, and only run goes on to compare what was read.
    void command_line_is_read() {
        QFETCH(QStringList, arguments);
        QFETCH(ParsedCommandLine::Outcome, outcome);
        QFETCH(Subcommand, subcommand);
        QFETCH(QString, serial);
        QFETCH(int, wait);
        QFETCH(QString, message);

        const ParsedCommandLine parsed = cli::parse_command_line(arguments);
        QCOMPARE(parsed.outcome, outcome);
        if (outcome == ParsedCommandLine::error) {
            QVERIFY2(parsed.message.contains(message), qPrintable(parsed.message));
            // What the terminal would obey is never printed back.
            QVERIFY(!parsed.message.contains(QChar(0x1b)));
            return;
        }
        QVERIFY(parsed.message.isEmpty());
        if (outcome == ParsedCommandLine::run) {
            QCOMPARE(parsed.options.subcommand, subcommand);
            QCOMPARE(parsed.options.serial, serial);
            QCOMPARE(parsed.options.wait_seconds, wait);
        }
    }

    // Zero in the count, idle_exit and jobs columns stands for an option that was not given. Rows
    // with a message are expected to fail, and their numbers and ports are not compared.
    void bench_options_are_read_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // empty: read; else a fragment of the error
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("idle_exit");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QStringList>("ports");

        QTest::newRow("bench alone") << QStringList{"bench"} << "" << 0 << 0 << 0 << QStringList{};
        // The list of ports is split at its comma: 1-1.2,3-4 becomes two entries in the order
        // given. --wait and --json are there to show that bench accepts them too.
        QTest::newRow("every bench option")
            << QStringList{"bench", "--count", "8",         "--idle-exit", "30", "--jobs",
                           "4",     "--ports", "1-1.2,3-4", "--wait",      "60", "--json"}
            << "" << 8 << 30 << 4 << QStringList{"1-1.2", "3-4"};
        QTest::newRow("bench takes no serial") << QStringList{"bench", "--serial", "AB12"}
                                               << "no --serial" << 0 << 0 << 0 << QStringList{};
        QTest::newRow("bench takes no force")
            << QStringList{"bench", "--force"} << "no --force" << 0 << 0 << 0 << QStringList{};
        // The refusal works both ways: bench turns down options of the single-unit commands, and
        // those turn down the options of bench.
        QTest::newRow("count outside bench")
            << QStringList{"upgrade", "--count", "2"} << "--count belongs to bench" << 0 << 0 << 0
            << QStringList{};
        QTest::newRow("ports outside bench")
            << QStringList{"list", "--ports", "1-1"} << "--ports belongs to bench" << 0 << 0 << 0
            << QStringList{};
        // As an explicit zero is refused, a count of 0 in the options can only mean that none was
        // given.
        QTest::newRow("count of zero")
            << QStringList{"bench", "--count", "0"} << "--count needs a whole number" << 0 << 0 << 0
            << QStringList{};
        QTest::newRow("jobs not a number") << QStringList{"bench", "--jobs", "many"} << "not: many"
                                           << 0 << 0 << 0 << QStringList{};
        // One bad entry refuses the whole list, although 1-1 is valid, and the message names the
        // bad entry.
        QTest::newRow("port not a USB path") << QStringList{"bench", "--ports", "1-1,usb2"}
                                             << "not: 'usb2'" << 0 << 0 << 0 << QStringList{};
        // A lone comma is a value, but splitting it leaves only empty parts, so the list has no
        // port.
        QTest::newRow("no port at all") << QStringList{"bench", "--ports", ","} << "at least one"
                                        << 0 << 0 << 0 << QStringList{};
    }

    void bench_options_are_read() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ParsedCommandLine parsed = cli::parse_command_line(arguments);
        if (!message.isEmpty()) {
            QCOMPARE(parsed.outcome, ParsedCommandLine::error);
            QVERIFY2(parsed.message.contains(message), qPrintable(parsed.message));
            return;
        }
        QCOMPARE(parsed.outcome, ParsedCommandLine::run);
        QCOMPARE(parsed.options.subcommand, Subcommand::bench);
        // QTEST compares with the column of that name in the current row, so these four need no
        // QFETCH.
        QTEST(parsed.options.count, "count");
        QTEST(parsed.options.idle_exit_seconds, "idle_exit");
        QTEST(parsed.options.jobs, "jobs");
        QTEST(parsed.options.ports, "ports");
    }

    // The bench's udev filter, as the stand-in's lines carry udev's own properties.
    void bootloader_events_are_told_apart_data() {
        // A line has three parts divided by blanks: the action, the product as
        // vendor/product/revision in hexadecimal, and the device path. The USB path is the last
        // part of the device path, so /devices/usb1/1-1/1-1.2 gives 1-1.2.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("usb_path");
        QTest::newRow("bootloader added")
            << "add 483/df11/2200 /devices/usb1/1-1/1-1.2" << true << "1-1.2";
        // Removal counts as much as arrival.
        QTest::newRow("bootloader removed")
            << "remove 483/df11/2200 /devices/usb1/1-4" << true << "1-4";
        // The numbers have to match by value, not by spelling: 0483/DF11 is the same as 483/df11.
        QTest::newRow("leading zeros") << "add 0483/DF11/2200 /devices/usb1/1-4" << true << "1-4";
        // The vendor is the bootloader's, the product number is not, so comparing the vendor alone
        // would fail this row.
        QTest::newRow("the unit's firmware") << "add 483/5740/200 /devices/usb1/1-4" << false << "";
        QTest::newRow("another vendor") << "add 46d/df11/2200 /devices/usb1/1-4" << false << "";
        QTest::newRow("bound, not added") << "bind 483/df11/2200 /devices/usb1/1-4" << false << "";
        // A line that stops after the action must give false, without a product field to read.
        QTest::newRow("no product") << "add" << false << "";
    }

    // The USB path is asked for only when the line is a bootloader's; for other lines this test
    // sets no rule on what event_line_usb_path returns.
    void bootloader_events_are_told_apart() {
        QFETCH(QString, line);
        QFETCH(bool, bootloader);
        QCOMPARE(cli::is_bootloader_event_line(line), bootloader);
        if (bootloader) {
            QTEST(cli::event_line_usb_path(line), "usb_path");
        }
    }

    // The second command line shows that each switch is off unless given, so the first result
    // cannot come from defaults.
    void switches_are_read() {
        const auto parsed =
            cli::parse_command_line({"upgrade", "--force", "--simulator", "--json", "--verbose"});
        QCOMPARE(parsed.outcome, ParsedCommandLine::run);
        QVERIFY(parsed.options.force && parsed.options.simulator && parsed.options.json &&
                parsed.options.verbose);
        const auto plain = cli::parse_command_line({"upgrade"});
        QVERIFY(!plain.options.force && !plain.options.simulator && !plain.options.json &&
                !plain.options.verbose);
    }

    // Ties the help to the exit statuses 0 to 6 and to the options by short fragments, so the text
    // around them can be reworded freely. A failure prints the fragment that is absent.
    void help_names_every_exit_status() {
        const QString help = cli::help_text();
        for (const char* fragment :
             {"0 done", "1 usage", "2 no unit", "3 the unit cannot", "4 verification differs",
              "5 a read", "6 access denied", "--wait SECONDS", "--serial S", "--json", "bench",
              "--count N", "--idle-exit S", "--jobs N", "--ports LIST"}) {
            QVERIFY2(help.contains(fragment), fragment);
        }
        // VELANTO_VERSION must be a string literal, as it is joined to its neighbours at compile
        // time. The newline at the end fixes the whole first line, so a version with anything
        // appended would fail.
        QVERIFY(cli::version_text().startsWith("velanto-upgrade-cli " VELANTO_VERSION "\n"));
        // The newlines on both sides require a line of its own that is not the first, with only
        // digits and dots as the version of dfu-util.
        QVERIFY(cli::version_text().contains(QRegularExpression("\nbundled dfu-util [0-9.]+\n")));
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display. The moc file has to be
// included after the class, because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_cli_options.moc"
