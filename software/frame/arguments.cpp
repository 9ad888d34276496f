#include "arguments.h"

#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <cstdio>
#include <cstdlib>

namespace simulator {
bool use = false;
}

bool use_log_window = false;

void parse_arguments(QCoreApplication* app) {
    parse_arguments(app->arguments());
}

namespace {

// Qt's help option: its texts are Qt's, and Qt's own French translation lacks them, so the
// tool's translations carry them (and lupdate finds them here).
[[maybe_unused]] const char* const help_option_texts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
};

} // namespace

void parse_arguments(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption use_simulator(
        {"s", "use-simulator"},
        QCoreApplication::translate("Arguments", "Use simulated device interaction."));
    const QCommandLineOption no_use_simulator(
        {"S", "no-use-simulator"},
        QCoreApplication::translate("Arguments", "Disable use of simulated device interaction."));
    const QCommandLineOption use_log(
        {"l", "use-log-window"},
        QCoreApplication::translate("Arguments", "Enable use of log window (open it with Ctrl-l)"));
    parser.addOptions({use_simulator, no_use_simulator, use_log});
    parser.setApplicationDescription(QCoreApplication::translate(
        "Arguments", "Upgrades the firmware of Velanto studio flash units over USB (DfuSe "
                     "bootloader 0483:df11)."));
    // Prints the options and ends the process with status 0.
    parser.addHelpOption();
    const QCommandLineOption version(
        {"v", "version"},
        QCoreApplication::translate("Arguments",
                                    "Displays the tool's version and that of its dfu-util."));
    parser.addOption(version);
    parser.process(arguments);
    if (parser.isSet(version)) {
        std::fputs(qPrintable(version_text()), stdout);
        std::exit(0);
    }

    qDebug().nospace() << "Initial value of 'simulator::use'=" << simulator::use
                       << ", isSet('-s')=" << parser.isSet(use_simulator)
                       << ", isSet('-S')=" << parser.isSet(no_use_simulator);

    if (parser.isSet(use_simulator)) {
        simulator::use = true;
    }
    if (parser.isSet(no_use_simulator)) {
        simulator::use = false;
    }
    if (parser.isSet(use_log)) {
        use_log_window = true;
    }
}
