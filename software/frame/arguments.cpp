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

namespace {

// The options QGuiApplication takes out of the command line itself; the options are read
// before it is made, so they are left to it here.
QStringList without_qt_gui_options(const QStringList& arguments) {
    static const QStringList with_value = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "display",
                                           "geometry",
                                           "title",
                                           "icon",
                                           "style",
                                           "stylesheet",
                                           "session"};
    static const QStringList without_value = {"reverse", "nograb",      "dograb",
                                              "sync",    "widgetcount", "testability"};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        // "-name" or "--name", as QGuiApplication accepts them.
        const QString name = arguments[i].mid(arguments[i].startsWith("--") ? 2 : 1);
        if (i > 0 && arguments[i].startsWith('-') && with_value.contains(name)) {
            ++i;
        } else if (i == 0 || !arguments[i].startsWith('-') || !without_value.contains(name)) {
            kept << arguments[i];
        }
    }
    return kept;
}

// The descriptions speak the language installed when the options are made.
struct Options {
    QCommandLineOption use_simulator{
        {"s", "use-simulator"},
        QCoreApplication::translate("Arguments", "Uses the simulated unit instead of a real one.")};
    QCommandLineOption no_use_simulator{
        {"S", "no-use-simulator"},
        QCoreApplication::translate("Arguments",
                                    "Does not use the simulated unit (wins over -s).")};
    QCommandLineOption use_log{
        {"l", "use-log-window"},
        QCoreApplication::translate(
            "Arguments", "Collects the log in the log window (shown and hidden with Ctrl+L).")};
    QCommandLineOption version{
        {"v", "version"},
        QCoreApplication::translate("Arguments",
                                    "Displays the tool's version and that of its dfu-util.")};

    void declare(QCommandLineParser& parser) const {
        parser.addOptions({use_simulator, no_use_simulator, use_log});
        parser.setApplicationDescription(QCoreApplication::translate(
            "Arguments", "Upgrades the firmware of Velanto studio flash units over USB (DfuSe "
                         "bootloader 0483:df11)."));
        // Prints the options and ends the process with status 0.
        parser.addHelpOption();
        parser.addOption(version);
    }
};

} // namespace

void parse_arguments(QCoreApplication* app) {
    parse_arguments(app->arguments());
}

bool arguments_end_the_process(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    options.declare(parser);
    return !parser.parse(without_qt_gui_options(arguments)) || parser.isSet("help") ||
           parser.isSet(options.version);
}

void parse_arguments(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    options.declare(parser);
    parser.process(without_qt_gui_options(arguments));
    if (parser.isSet(options.version)) {
        std::fputs(qPrintable(version_text()), stdout);
        std::exit(0);
    }

    qDebug().nospace() << "Initial value of 'simulator::use'=" << simulator::use
                       << ", isSet('-s')=" << parser.isSet(options.use_simulator)
                       << ", isSet('-S')=" << parser.isSet(options.no_use_simulator);

    if (parser.isSet(options.use_simulator)) {
        simulator::use = true;
    }
    if (parser.isSet(options.no_use_simulator)) {
        simulator::use = false;
    }
    if (parser.isSet(options.use_log)) {
        use_log_window = true;
    }
}
