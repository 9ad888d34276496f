#include "command.h"
#include "log_capture.h"
#include "scan.h"

#include <QtTest>

// Each case writes a small script named "dfu-util" into a private directory and points the
// runner at it.
class TestCommandRunner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void table_holds_the_seven_command_lines();
    void command_text_form();
    void path_is_put_in_front_of_the_program();
    void empty_path_searches_the_program();
    void extra_arguments_follow_the_fixed_ones();
    void output_ends_at_first_nul();
    void non_zero_exit_is_returned_and_logged_once();
    void death_by_signal_gives_minus_one();
    void program_that_cannot_start_is_a_failure();
    void time_out_data();
    void time_out();
    void time_out_counts_from_the_last_output_data();
    void time_out_counts_from_the_last_output();
    void stop_request_kills_only_reads_data();
    void stop_request_kills_only_reads();
    void standard_error_is_kept_and_logged_data();
    void standard_error_is_kept_and_logged();
    void output_reaches_the_sink_while_the_child_runs();
    void output_reaches_the_sink_whole_and_in_order_data();
    void output_reaches_the_sink_whole_and_in_order();
    void unit_arguments_come_last();
    void execution_test_data();
    void execution_test();

private:
    QString write_tool(const QString& body);

    // One directory serves the whole test object, so files left by one case are still there in the
    // next, and each script replaces the one before it.
    QTemporaryDir dir;
    std::map<DFU::CmdID, DFU::Command> saved_commands;
};

// Copies the whole table, so that cleanup() can restore it even when a case changes an entry and
// then fails halfway.
void TestCommandRunner::init() {
    saved_commands = DFU::commands;
    DFU::Command::path = dir.path();
}

// Runs after failed cases too. Without it a shortened time-out, such as the 300 ms of time_out(),
// would carry over and cut short reads in later cases.
void TestCommandRunner::cleanup() {
    DFU::commands = saved_commands;
    DFU::Command::path.clear();
    DFU::run_command_timeout_ms = 30000;
    DFU::run_command_stop_grace_ms = 500;
}

// Writes the body as an executable shell script and returns its full path, which the cases need
// for comparing log lines.
QString TestCommandRunner::write_tool(const QString& body) {
    const QString path = dir.filePath("dfu-util");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closing comes before any run: it flushes the text, and Linux refuses to execute a file that
    // is still open for writing.
    file.close();
    // The execute bit lets the runner start the script directly; the write bit lets the next case
    // overwrite it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestCommandRunner::table_holds_the_seven_command_lines() {
    using Args = QStringList;
    // Some lines are deliberately open-ended. The ones ending in -U or -D need a file name as the
    // next argument, and upload_FW stops after the alternate setting, so its caller has to supply
    // all the rest.
    const std::map<DFU::CmdID, Args> expected = {
        {DFU::version, {"-V"}},
        {DFU::list, {"-d", "0483", "-l"}},
        {DFU::upload_OTP, {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U"}},
        {DFU::upload_FW_info, {"-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U"}},
        {DFU::upload_FW, {"-d", "0483", "-a", "0"}},
        {DFU::download_FW, {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D"}},
        {DFU::setup_prepared_config, {}},
    };
    // The sizes are compared first because the loop only looks up expected ids and would not
    // notice an additional entry in the table.
    QCOMPARE(DFU::commands.size(), expected.size());
    for (const auto& [id, arguments] : expected) {
        QCOMPARE(DFU::commands.at(id).program, QString("dfu-util"));
        QCOMPARE(DFU::commands.at(id).arguments, arguments);
    }
}

// The text form is the program followed by its arguments in parentheses, joined by commas without
// spaces. Streaming a command to the log gives the same text without quotes, while the QString
// after it is quoted as usual.
void TestCommandRunner::command_text_form() {
    QCOMPARE(QString(DFU::commands.at(DFU::list)), QString("dfu-util(-d,0483,-l)"));
    QCOMPARE(QString(DFU::Command()), QString("dfu-util()"));

    LogCapture log;
    qInfo() << DFU::commands.at(DFU::upload_FW) << QString("after");
    QCOMPARE(log.lines(), QStringList{"Info: dfu-util(-d,0483,-a,0) \"after\""});
}

// The script prints the path it was started by, which shows that the directory and the program
// name were joined with a slash. A successful run of this command logs just its start line.
void TestCommandRunner::path_is_put_in_front_of_the_program() {
    const QString tool = write_tool("echo \"$0\"");
    LogCapture log;
    const DFU::CommandResult result = DFU::run_command(DFU::version);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.output, tool + "\n");
    QCOMPARE(log.lines(), QStringList{"Info: Start  \"" + tool + "\" (\"-V\")"});
}

// With no directory set, the bare name is looked up in PATH, where the script's directory is put
// first so that it wins over an installed dfu-util.
void TestCommandRunner::empty_path_searches_the_program() {
    write_tool("echo found on the search path");
    DFU::Command::path.clear();
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + saved_path);
    const DFU::CommandResult result = DFU::run_command(DFU::list);
    // Restored before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave PATH changed.
    qputenv("PATH", saved_path);
    QCOMPARE(result.output, QString("found on the search path\n"));
}

void TestCommandRunner::extra_arguments_follow_the_fixed_ones() {
    write_tool("for a in \"$@\"; do echo \"$a\"; done");
    LogCapture log;
    const DFU::CommandResult result =
        DFU::run_command(DFU::upload_OTP, {"/tmp/x/uploaded_OTP.bin"});
    QCOMPARE(result.output.split('\n', Qt::SkipEmptyParts),
             (QStringList{"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U",
                          "/tmp/x/uploaded_OTP.bin"}));
    QCOMPARE(log.lines().size(), 1);
}

// The shell's printf turns \000 into a zero byte. Of the seven bytes written, only the three
// before it appear in the result.
void TestCommandRunner::output_ends_at_first_nul() {
    write_tool("printf 'abc\\000def'");
    QCOMPARE(DFU::run_command(DFU::list).output, QString("abc"));
}

// For the list command the expected log holds no start line, neither here nor in the time-out
// case, so the exit line is the only one. It quotes the output with its newline escaped.
void TestCommandRunner::non_zero_exit_is_returned_and_logged_once() {
    const QString tool = write_tool("echo transfer failed; exit 74");
    LogCapture log;
    const DFU::CommandResult result = DFU::run_command(DFU::list);
    QCOMPARE(result.exit_code, 74);
    QCOMPARE(log.lines(),
             QStringList{"Info: Exit with 74 from \"" + tool +
                         "\" (\"-d\", \"0483\", \"-l\") returned: \"transfer failed\\n\""});
}

// The shell kills itself, so there is no exit code of its own to report. What it printed before is
// kept, and -1 is also the value for a program that could not start.
void TestCommandRunner::death_by_signal_gives_minus_one() {
    write_tool("echo before; kill -9 $$");
    const DFU::CommandResult result = DFU::run_command(DFU::list);
    QCOMPARE(result.exit_code, -1);
    QCOMPARE(result.output, QString("before\n"));
}

void TestCommandRunner::program_that_cannot_start_is_a_failure() {
    // This directory does not exist, so the runner's attempt to execute "missing/dfu-util" fails
    // with "No such file or directory".
    DFU::Command::path = dir.filePath("missing");
    LogCapture log;
    const DFU::CommandResult result = DFU::run_command(DFU::version);
    QCOMPARE(result.exit_code, -1);
    QVERIFY(result.output.isEmpty());
    // The reason travels with the result, so that the window can tell it apart.
    QCOMPARE(result.start_error, QString("execve: No such file or directory"));
    // The start line comes first, then the line with the failure. A failed start must not be
    // logged as a time-out as well.
    QCOMPARE(log.lines().size(), 2);
    QVERIFY2(log.lines().at(1).startsWith("Info: Could not start \"" + dir.filePath("missing") +
                                          "/dfu-util\" (\"-V\") error:"),
             qPrintable(log.lines().at(1)));
    QVERIFY(!log.lines().join('\n').contains("did not finish in time"));
}

void TestCommandRunner::time_out_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("lines");

    // The message quotes the output gathered when the time ran out. With a 300 ms limit and a
    // script that sleeps 1 s after its first line, that is "first" alone, for the read and the
    // write alike.
    const QString timed_out = "Info: waitForFinished(): Process did not finish in time, exit "
                              "status: QProcess::NormalExit and output: \"first\\n\"";
    // A read is killed and reported as failed, with what it printed so far.
    QTest::newRow("list is killed")
        << int(DFU::list) << -1 << "first\n"
        << QStringList{timed_out, "Info: will kill it: it only reads",
                       "Info: Exit with -1 from \"TOOL\" (\"-d\", \"0483\", \"-l\") returned: "
                       "\"first\\n\""};
    // A write is never cut short: waited for to its end, all of its output kept.
    QTest::newRow("download runs to its end")
        << int(DFU::download_FW) << 0 << "first\nsecond\n"
        << QStringList{"Info: Start  \"TOOL\" (\"-d\", \"0483\", \"-a\", \"0\", \"-s\", "
                       "\"0x08000000:leave\", \"-D\")",
                       timed_out, "Info: will wait again, forever"};
}

void TestCommandRunner::time_out() {
    // Ids travel through the table as int, a type Qt Test can store without registering the enum,
    // and are cast back for the call.
    QFETCH(int, id);
    QFETCH(int, exit_code);
    QFETCH(QString, output);
    QFETCH(QStringList, lines);
    const QString tool = write_tool("echo first; sleep 1; echo second");
    DFU::run_command_timeout_ms = 300;
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const DFU::CommandResult result = DFU::run_command(DFU::CmdID(id));
    QCOMPARE(result.exit_code, exit_code);
    QCOMPARE(result.output, output);
    // The rows hold TOOL where the script's path belongs, since the script is only written in the
    // test function itself.
    QCOMPARE(log.lines(), lines.replaceInStrings("TOOL", tool));
    if (exit_code == -1) {
        // The script needs at least 1 s to finish by itself, so an end before 900 ms can only come
        // from the kill.
        QVERIFY2(clock.elapsed() < 900, "the hung read was not killed");
    }
}

void TestCommandRunner::time_out_counts_from_the_last_output_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<int>("lines"); // of standard output and error together
    // Runs three times as long as the time-out allows a silence, printing all the while; the
    // silences between lines stay far below it, also on a loaded machine.
    const QString steady = "i=0; while [ $i -lt 18 ]; do echo $i%1; sleep 0.1; i=$((i+1)); done";
    QTest::newRow("slow read that keeps printing runs to its end") << steady.arg("") << 0 << 18;
    QTest::newRow("progress on standard error counts too") << steady.arg(" >&2") << 0 << 18;
    // Prints for as long, then falls silent: killed a time-out after its last line.
    QTest::newRow("read that stops moving is killed") << steady.arg("") + "; sleep 20" << -1 << 18;
}

void TestCommandRunner::time_out_counts_from_the_last_output() {
    QFETCH(QString, body);
    QFETCH(int, exit_code);
    QFETCH(int, lines);
    write_tool(body);
    DFU::run_command_timeout_ms = 600;
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const DFU::CommandResult result = DFU::run_command(DFU::upload_FW);
    QCOMPARE(result.exit_code, exit_code);
    // Counted over both streams together, because a row prints on one or the other and the
    // expected 18 holds for either.
    QCOMPARE((result.output + result.error).count('\n'), lines);
    const bool timed_out =
        !log.lines().filter("waitForFinished(): Process did not finish in time").isEmpty();
    QCOMPARE(timed_out, exit_code == -1);
    if (timed_out) {
        // The silent read should end about 2.4 s after its start: 1.8 s of printing plus 0.6 s of
        // silence. The limit of 10 s leaves room for a slow machine, yet lies well below the final
        // sleep of 20 s.
        QVERIFY2(clock.elapsed() < 10000, "the read that stopped moving was not killed");
    }
}

void TestCommandRunner::stop_request_kills_only_reads_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("exit_code");
    QTest::newRow("upload") << int(DFU::upload_FW) << -1;
    QTest::newRow("list") << int(DFU::list) << -1;
    QTest::newRow("download") << int(DFU::download_FW) << 0;
}

// The stop is requested from 200 ms on, while the script sleeps for 1.5 s. A read must be gone
// before 1 s with only its first line; a download ignores the request, prints both lines and takes
// the full 1.5 s.
void TestCommandRunner::stop_request_kills_only_reads() {
    QFETCH(int, id);
    QFETCH(int, exit_code);
    write_tool("echo first; sleep 1.5; echo second");
    DFU::run_command_stop_grace_ms = 100;
    QElapsedTimer clock;
    clock.start();
    DFU::RunOptions options;
    options.stop_requested = [&clock] { return clock.elapsed() > 200; };
    const DFU::CommandResult result = DFU::run_command(DFU::CmdID(id), {}, options);
    QCOMPARE(result.exit_code, exit_code);
    if (exit_code == -1) {
        QCOMPARE(result.output, QString("first\n"));
        QVERIFY2(clock.elapsed() < 1000, "the stop request did not end the read");
    } else {
        QCOMPARE(result.output, QString("first\nsecond\n"));
        QVERIFY(clock.elapsed() >= 1500);
    }
}

// Standard error is logged whether or not the command succeeds, but in two forms. After a failure
// it follows the exit line, which already names the program; after a success its own line has to
// name it.
void TestCommandRunner::standard_error_is_kept_and_logged_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("lines");
    const QString error = "\"dfu-util: Warning: Invalid DFU suffix signature\\n\"";
    QTest::newRow("failure")
        << int(DFU::list) << 74
        << QStringList{"Info: Exit with 74 from \"TOOL\" (\"-d\", \"0483\", \"-l\") returned: "
                       "\"out\\n\"",
                       "Info: Standard error: " + error};
    QTest::newRow("warning on success")
        << int(DFU::version) << 0
        << QStringList{"Info: Start  \"TOOL\" (\"-V\")",
                       "Info: Standard error from \"TOOL\" (\"-V\") returned: " + error};
}

void TestCommandRunner::standard_error_is_kept_and_logged() {
    QFETCH(int, id);
    QFETCH(int, exit_code);
    QFETCH(QStringList, lines);
    const QString tool = write_tool(
        QString("echo out; echo 'dfu-util: Warning: Invalid DFU suffix signature' >&2; exit %1")
            .arg(exit_code));
    LogCapture log;
    const DFU::CommandResult result = DFU::run_command(DFU::CmdID(id));
    QCOMPARE(result.exit_code, exit_code);
    QCOMPARE(result.output, QString("out\n"));
    QCOMPARE(result.error, QString("dfu-util: Warning: Invalid DFU suffix signature\n"));
    QCOMPARE(log.lines(), lines.replaceInStrings("TOOL", tool));
}

// Script and sink wait for each other: the script loops until the marker file exists, and the sink
// creates it on seeing the first part. A runner that held back output until the end would never
// let the script finish.
void TestCommandRunner::output_reaches_the_sink_while_the_child_runs() {
    const QString marker = dir.filePath("go-on");
    // The second part is written only once the sink has seen the first one.
    write_tool(QString("printf 'part one'; while [ ! -f '%1' ]; do sleep 0.02; done; "
                       "printf 'part two'")
                   .arg(marker));
    QByteArray seen;
    DFU::RunOptions options;
    options.on_output = [&](const QByteArray& bytes) {
        seen += bytes;
        // The pieces are added up before comparing, so it does not matter if the first part
        // arrives in several deliveries.
        if (seen == "part one") {
            QFile(marker).open(QIODevice::WriteOnly);
        }
    };
    DFU::run_command_timeout_ms = 5000;
    const DFU::CommandResult result = DFU::run_command(DFU::download_FW, {}, options);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(seen, QByteArray("part onepart two"));
    QCOMPARE(result.output, QString("part onepart two"));
}

void TestCommandRunner::output_reaches_the_sink_whole_and_in_order_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("expected");
    // As dfu-util writes its progress: a short line for every block, a few milliseconds
    // apart. However the runner gathers them into deliveries (how many depends on the
    // scheduler: the benchmark measures what gathering saves), each arrives once, in order.
    QByteArray progress;
    for (int i = 0; i < 100; ++i) {
        progress += QByteArray::number(i).rightJustified(3, '0') + '\r';
    }
    QTest::newRow("a progress line per block")
        << "i=0; while [ $i -lt 100 ]; do printf '%03d\\r' $i; sleep 0.002; i=$((i+1)); done"
        << progress;
    // The child waits while its pipe is full and goes on once it has been read.
    QTest::newRow("more than a pipe holds")
        << "head -c 1000000 /dev/zero | tr '\\0' x; printf end" << QByteArray(1000000, 'x') + "end";
}

void TestCommandRunner::output_reaches_the_sink_whole_and_in_order() {
    QFETCH(QString, script);
    QFETCH(QByteArray, expected);
    write_tool(script);
    QByteArray seen;
    DFU::RunOptions options;
    options.on_output = [&](const QByteArray& bytes) { seen += bytes; };
    DFU::run_command_timeout_ms = 20000;
    const DFU::CommandResult result = DFU::run_command(DFU::upload_FW, {}, options);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(seen.size(), expected.size());
    QVERIFY(seen == expected);
    QCOMPARE(result.output.toUtf8(), seen);
}

// The order is the table's fixed arguments, then the caller's, then the ones selecting the unit.
// The file name must directly follow -U, so the selectors may not come between them.
void TestCommandRunner::unit_arguments_come_last() {
    write_tool("for a in \"$@\"; do echo \"$a\"; done");
    DFU::RunOptions options;
    options.unit_arguments = DFU::DeviceItem{"206D32A3524E", "1-1"}.selector_arguments();
    const DFU::CommandResult result =
        DFU::run_command(DFU::upload_OTP, {"/tmp/x/otp.bin"}, options);
    QCOMPARE(result.output.split('\n', Qt::SkipEmptyParts),
             (QStringList{"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", "/tmp/x/otp.bin",
                          "-S", "206D32A3524E", "-p", "1-1"}));
    // An empty path leaves out -p together with its value, so that the tool is not handed an empty
    // argument.
    const DFU::DeviceItem without_path{"206D32A3524E", ""};
    QCOMPARE(without_path.selector_arguments(), (QStringList{"-S", "206D32A3524E"}));
}

// The test passes only if the exit code is 0 and the output equals the expected text exactly; each
// failing row breaks one of the two.
void TestCommandRunner::execution_test_data() {
    QTest::addColumn<QString>("banner");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("result_line");

    const QString expected = DFU::dfu_util::expected_output_of_execution_test;
    QString one_off = expected;
    // Changes one character and keeps the length, so a comparison of sizes would not notice. The
    // row needs a text whose sixth character is not already U.
    one_off[5] = 'U';
    QTest::newRow("as expected") << expected << 0 << true
                                 << "Result of execution test: status was ok and output: "
                                    "\"as expected\"";
    // Output that differs is logged in full with its newlines escaped, while matching output is
    // shortened to "as expected".
    QTest::newRow("one character off") << one_off << 0 << false
                                       << "Result of execution test: status was ok and output: \"" +
                                              QString(one_off).replace("\n", "\\n") + "\"";
    QTest::newRow("exit code") << expected << 1 << false
                               << "Result of execution test: status was bad and output: "
                                  "\"as expected\"";
}

void TestCommandRunner::execution_test() {
    QFETCH(QString, banner);
    QFETCH(int, exit_code);
    QFETCH(bool, passes);
    QFETCH(QString, result_line);

    // The text goes through a file that the script prints with cat, so that no character in it
    // needs quoting for the shell.
    QFile banner_file(dir.filePath("banner.txt"));
    banner_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    banner_file.write(banner.toUtf8());
    banner_file.close();
    write_tool(QString("cat '%1'; exit %2").arg(banner_file.fileName()).arg(exit_code));

    LogCapture log;
    QCOMPARE(DFU::dfu_util::execution_test(), passes);
    // Only the last message is compared, since running the command may log lines of its own before
    // the result.
    QCOMPARE(log.messages().last(), result_line);
}

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "test_command_runner.moc"
