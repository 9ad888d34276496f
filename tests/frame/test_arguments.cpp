/*
 * Checks how the command line sets the globals simulator::use and use_log_window, what
 * parse_arguments() logs about it, and which arguments end the process. Qt Test runs each _data
 * slot first, then the slot of the same name once per row. As the globals outlive a row, each test
 * that parses sets the ones it relies on beforehand.
 */
#include "arguments.h"
#include "log_capture.h"

#include <QtTest>

class TestArguments : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void debug_line_shows_initial_value();
    void ending_arguments_data();
    void ending_arguments();
};

void TestArguments::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<bool>("log_window");
    QTest::addColumn<QString>("debug_line");

    // The first value is fixed at false because options() resets simulator::use before each row.
    // %1 and %2 tell only which options were given, not which one won.
    const QString line = "Initial value of 'simulator::use'=false, isSet('-s')=%1, isSet('-S')=%2";
    QTest::newRow("none") << QStringList{} << false << false << line.arg("false", "false");
    QTest::newRow("-s") << QStringList{"-s"} << true << false << line.arg("true", "false");
    QTest::newRow("-S") << QStringList{"-S"} << false << false << line.arg("false", "true");
    // -S beats -s: both are reported as set, yet the simulator stays off. The next row gives them
    // separately in the other order, with the same result.
    QTest::newRow("-sS") << QStringList{"-sS"} << false << false << line.arg("true", "true");
    QTest::newRow("-Ss") << QStringList{"-S", "-s"} << false << false << line.arg("true", "true");
    QTest::newRow("-sl") << QStringList{"-sl"} << true << true << line.arg("true", "false");
    QTest::newRow("-l") << QStringList{"-l"} << false << true << line.arg("false", "false");
    QTest::newRow("long names") << QStringList{"--use-simulator", "--use-log-window"} << true
                                << true << line.arg("true", "false");
    // An option after a positional word still counts.
    QTest::newRow("positional") << QStringList{"firmware", "-s"} << true << false
                                << line.arg("true", "false");
}

void TestArguments::options() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, simulator);
    QFETCH(bool, log_window);
    QFETCH(QString, debug_line);

    simulator::use = false;
    use_log_window = false;
    // Must exist before parse_arguments() runs, or the debug line would be missed.
    LogCapture log;
    parse_arguments(QStringList{"velanto-upgrade"} + arguments);

    QCOMPARE(simulator::use, simulator);
    QCOMPARE(use_log_window, log_window);
    // Comparing the whole list also fails on any additional logged line.
    QCOMPARE(log.lines(), QStringList{"Debug: " + debug_line});
}

void TestArguments::debug_line_shows_initial_value() {
    // Starting from true proves that the line shows the value before parsing and that -S actively
    // switches the simulator off.
    simulator::use = true;
    LogCapture log;
    parse_arguments(QStringList{"velanto-upgrade", "-S"});
    QCOMPARE(log.messages(),
             QStringList{"Initial value of 'simulator::use'=true, isSet('-s')=false, "
                         "isSet('-S')=true"});
    QCOMPARE(simulator::use, false);
}

void TestArguments::ending_arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ends");
    // The help options are the tool's own, under the names Qt's had.
    QTest::newRow("-h") << QStringList{"-h"} << true;
    QTest::newRow("--help") << QStringList{"--help"} << true;
    QTest::newRow("--help-all") << QStringList{"--help-all"} << true;
    QTest::newRow("-v") << QStringList{"-v"} << true;
    QTest::newRow("--version") << QStringList{"--version"} << true;
    QTest::newRow("unknown option") << QStringList{"--helpless"} << true;
    QTest::newRow("-s -l") << QStringList{"-s", "-l"} << false;
    // Qt's own option and its value must not be taken for an unknown option, which would end the
    // process.
    QTest::newRow("Qt's -platform") << QStringList{"-platform", "offscreen", "-s"} << false;
}

void TestArguments::ending_arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, ends);
    // Only the returned answer is compared; the first list element stands for the program name.
    QCOMPARE(arguments_end_the_process(QStringList{"velanto-upgrade"} + arguments), ends);
}

QTEST_GUILESS_MAIN(TestArguments)
#include "test_arguments.moc"
