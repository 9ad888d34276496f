/*
 * Turns the command line into the switches simulator::use and use_log_window, or prints the help
 * or version text and ends the process. arguments_end_the_process and parse_arguments both drop
 * Qt's window options first and declare the same Options, so they agree on what a wrong option is.
 * The former only parses and changes nothing, so it can be asked before an application object
 * exists. The switches are written after the help and version exits, and an option that is absent
 * leaves its switch as it was.
 */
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

// Set by -l and not cleared in this code, unlike simulator::use, which has an option for each
// direction.
bool use_log_window = false;

namespace {

// The options QGuiApplication takes out of the command line itself; the options are read
// before it is made, so they are left to it here.
const QStringList qt_options_with_value = {"platform",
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
// These take no value, so the entry after one of them stays in the list.
const QStringList qt_options_without_value = {"reverse", "nograb",      "dograb",
                                              "sync",    "widgetcount", "testability"};

// Returns the arguments in their order without Qt's own options, which the parser does not know
// and would reject. For {"tool", "-platform", "offscreen", "-s"} the name "platform" is found once
// its dash is cut, its value is skipped with it, and {"tool", "-s"} remains.
QStringList without_qt_gui_options(const QStringList& arguments) {
    const QStringList& with_value = qt_options_with_value;
    const QStringList& without_value = qt_options_without_value;
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        // "-name" or "--name", as QGuiApplication accepts them.
        const QString name = arguments[i].mid(arguments[i].startsWith("--") ? 2 : 1);
        if (i > 0 && arguments[i].startsWith('-') && with_value.contains(name)) {
            // Skips the value as well, whatever it starts with. When the option is the last entry
            // there is no value, and the loop simply ends.
            ++i;
        } else if (i == 0 || !arguments[i].startsWith('-') || !without_value.contains(name)) {
            kept << arguments[i];
        }
    }
    return kept;
}

// Qt's own options, named as --help-all lists them after the tool's.
QString qt_options_text() {
    // Only the word VALUE is translated; the option names stay as they are typed, as in "-platform
    // VALUE".
    QStringList names;
    for (const QString& name : qt_options_with_value) {
        names << "-" + name + " " + QCoreApplication::translate("Arguments", "VALUE");
    }
    for (const QString& name : qt_options_without_value) {
        names << "-" + name;
    }
    return "\n" +
           QCoreApplication::translate(
               "Arguments", "Qt's own options, as the Qt documentation of QGuiApplication and "
                            "QApplication describes them:") +
           "\n  " + names.join("\n  ") + "\n";
}

// The descriptions speak the language installed when the options are made. Every line is an
// instruction, as the command line's are; the help options are the tool's own, not Qt's, so
// that their lines read and translate like the others.
struct Options {
    QCommandLineOption use_simulator{
        {"s", "use-simulator"},
        QCoreApplication::translate("Arguments", "Use the simulated unit instead of a real one.")};
    QCommandLineOption no_use_simulator{
        {"S", "no-use-simulator"},
        QCoreApplication::translate("Arguments", "Do not use the simulated unit (wins over -s).")};
    QCommandLineOption use_log{
        {"l", "use-log-window"},
        QCoreApplication::translate(
            "Arguments", "Collect the log in the log window (shown and hidden with Ctrl+L).")};
    QCommandLineOption help{{"h", "help"},
                            QCoreApplication::translate("Arguments", "Show this help.")};
    QCommandLineOption help_all{
        "help-all",
        QCoreApplication::translate("Arguments", "Show this help and Qt's own options.")};
    QCommandLineOption version{
        {"v", "version"},
        QCoreApplication::translate("Arguments",
                                    "Show the tool's version and that of its dfu-util.")};

    // Help and version are added as ordinary options, not through addHelpOption() and
    // addVersionOption(), so process() does not act on them and parse_arguments has to.
    void declare(QCommandLineParser& parser) const {
        parser.addOptions({use_simulator, no_use_simulator, use_log, help, help_all, version});
        parser.setApplicationDescription(QCoreApplication::translate(
            "Arguments", "Upgrades the firmware of Velanto studio flash units over USB (DfuSe "
                         "bootloader 0483:df11)."));
    }
};

} // namespace

void parse_arguments(QCoreApplication* app) {
    // The list from arguments() begins with the program name, as the other overload requires.
    parse_arguments(app->arguments());
}

bool arguments_end_the_process(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    options.declare(parser);
    // parse() reports a wrong option by returning false, where process() would print the error and
    // exit.
    return !parser.parse(without_qt_gui_options(arguments)) || parser.isSet(options.help) ||
           parser.isSet(options.help_all) || parser.isSet(options.version);
}

void parse_arguments(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    options.declare(parser);
    // Returns only when the parser accepts every option, so the code below needs no error branch.
    parser.process(without_qt_gui_options(arguments));
    // Help is tested before version and wins when both are given; --help-all prints the plain help
    // first and adds Qt's options to it.
    if (parser.isSet(options.help) || parser.isSet(options.help_all)) {
        QString text = parser.helpText();
        if (parser.isSet(options.help_all)) {
            text += qt_options_text();
        }
        std::fputs(qPrintable(text), stdout);
        // std::exit flushes stdout, so the text is written out completely, but it does not destroy
        // the objects on the stack.
        std::exit(0);
    }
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
    // Tested after -s, so that with both options given the value ends as false.
    if (parser.isSet(options.no_use_simulator)) {
        simulator::use = false;
    }
    if (parser.isSet(options.use_log)) {
        use_log_window = true;
    }
}
