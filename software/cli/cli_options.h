#pragma once

#include "desired_firmware.h"

#include <QString>
#include <QStringList>

// The command line: one subcommand and its options.
namespace cli {

enum class Subcommand { list, info, upgrade, verify, bench };

struct Options {
    Subcommand subcommand = Subcommand::list;
    QString serial;         // empty: exactly one unit must be attached
    bool force = false;     // upgrade: write even when the revision is the desired one
    int wait_seconds = 300; // upgrade: how long to wait for the unit to come back
    bool simulator = false; // dfu-util commands go to the simulator script
    bool json = false;      // one JSON object per line and event
    bool verbose = false;   // the device layer's log on standard error

    // bench: upgrade every unit plugged in, once per plug, until stopped.
    int count = 0;             // stop once this many units have an outcome; 0: never
    int idle_exit_seconds = 0; // stop after this long without a unit; 0: never
    int jobs = 0;              // units driven side by side at most; 0: all of them
    QStringList ports;         // the USB paths the bench drives; empty: every path
};

struct ParsedCommandLine {
    enum Outcome { run, help, version, error };
    Outcome outcome = error;
    Options options;
    QString message; // for error: what is wrong
};

// Reads the arguments after the program name; never exits.
ParsedCommandLine parse_command_line(const QStringList& arguments);

// The text --help prints.
QString help_text();

// The line that names the carried firmware image: revision, product and SHA-256.
QString carried_image_line(const DFU::DesiredFirmware& image);

// The text --version prints.
QString version_text();

} // namespace cli
