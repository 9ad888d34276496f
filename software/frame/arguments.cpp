#include "arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>

namespace simulator {
bool use = false;
}

bool use_log_window = false;

void parse_arguments(QCoreApplication* app) {
    parse_arguments(app->arguments());
}

void parse_arguments(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption use_simulator({"s", "use-simulator"},
                                           "Use simulated device interaction.");
    const QCommandLineOption no_use_simulator({"S", "no-use-simulator"},
                                              "Disable use of simulated device interaction.");
    const QCommandLineOption use_log({"l", "use-log-window"},
                                     "Enable use of log window (open it with Ctrl-l)");
    parser.addOptions({use_simulator, no_use_simulator, use_log});
    parser.process(arguments);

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
