/*
 * Checks how the command table DFU::commands is pointed at the simulator script, and where that
 * script is looked for. setup_for_simulated_dfu_util rewrites the shared table in place: the
 * program becomes the script and the arguments gain a leading verb. sim_setup_prepared_config then
 * runs one of those commands, so the set-up must come first. The last test builds a small
 * installation tree and leaves the table alone.
 */
#include "command.h"
#include "log_capture.h"
#include "simulator.h"
#include "simulator_location.h"

#include <QtTest>

class TestSimulatorSetup : public QObject {
    Q_OBJECT
private slots:
    // The table is global and a test rewrites it, so it is copied before and put back after. Qt
    // Test does this around each data row too; otherwise the next set-up would start from commands
    // that already carry the simulator's arguments.
    void init() { saved = DFU::commands; }
    void cleanup() { DFU::commands = saved; }
    void rewrites_every_command_data();
    void rewrites_every_command();
    void script_lies_in_the_simulator_directory();
    void failing_prepared_config_is_logged_and_returned();
    void simulator_dir_beside_installed_program_data();
    void simulator_dir_beside_installed_program();

private:
    std::map<DFU::CmdID, DFU::Command> saved;
};

void TestSimulatorSetup::rewrites_every_command_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("arguments");

    const QStringList upload_FW_info = {"-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U"};
    QTest::newRow("version") << 0 << int(DFU::version)
                             << QStringList{"--dfu-util-command", "version", "-V"};
    QTest::newRow("version, fast")
        << 1 << int(DFU::version)
        << QStringList{"--dfu-util-command", "version", "--fast-progress", "-V"};
    QTest::newRow("list") << 0 << int(DFU::list)
                          << QStringList{"--dfu-util-command", "list", "-d", "0483", "-l"};
    QTest::newRow("OTP") << 0 << int(DFU::upload_OTP)
                         << QStringList{
                                "--dfu-util-command", "upload_OTP", "-d", "0483", "-a", "2", "-s",
                                "0x1FFF7800:512",     "-U"};
    // This command keeps its own id and address range, yet the script gets the verb upload_FW, the
    // same as in the next row.
    QTest::newRow("info block shares upload_FW")
        << 0 << int(DFU::upload_FW_info)
        << QStringList{"--dfu-util-command", "upload_FW"} + upload_FW_info;
    QTest::newRow("firmware") << 0 << int(DFU::upload_FW)
                              << QStringList{
                                     "--dfu-util-command", "upload_FW", "-d", "0483", "-a", "0"};
    QTest::newRow("download ends with -s, leave, -D")
        << 0 << int(DFU::download_FW)
        << QStringList{"--dfu-util-command", "download_FW", "-d", "0483", "-a", "0", "-s",
                       "0x08000000:leave",   "-D"};
    QTest::newRow("prepared config has only the verb")
        << 1 << int(DFU::setup_prepared_config)
        << QStringList{"--dfu-util-command", "setup_prepared_config", "--fast-progress"};
    // 2 is binary 10: its lowest bit is clear, so --fast-progress is left out as with 0, while 1
    // adds it.
    QTest::newRow("only the lowest bit counts")
        << 2 << int(DFU::version) << QStringList{"--dfu-util-command", "version", "-V"};
}

void TestSimulatorSetup::rewrites_every_command() {
    QFETCH(int, setup);
    QFETCH(int, id);
    QFETCH(QStringList, arguments);
    simulator::setup_for_simulated_dfu_util(static_cast<simulator::Setup>(setup));
    // at() throws for an unknown id, where [] would add an entry and upset the count of 7 below:
    // the rewrite may neither add nor drop a command.
    const DFU::Command& command = DFU::commands.at(static_cast<DFU::CmdID>(id));
    QCOMPARE(command.program, simulator::dfu_util_path("dfu-util_simulator.sh"));
    QCOMPARE(command.arguments, arguments);
    QCOMPARE(DFU::commands.size(), std::size_t(7));
}

void TestSimulatorSetup::script_lies_in_the_simulator_directory() {
    const QString path = simulator::dfu_util_path("dfu-util_simulator.sh");
    QVERIFY(QFileInfo(path).isAbsolute());
    QVERIFY(path.endsWith("/../simulator/dfu-util_simulator.sh"));
    QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
}

void TestSimulatorSetup::failing_prepared_config_is_logged_and_returned() {
    QTemporaryDir dir;
    QFile script(dir.filePath("sim.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its arguments to a file beside itself and ends with 3, the status that the
    // call has to pass on.
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    // The order matters: the set-up overwrites the commands' program, so the test's own script
    // goes in after it.
    simulator::setup_for_simulated_dfu_util(simulator::normal);
    DFU::commands[DFU::setup_prepared_config].program = script.fileName();
    LogCapture log;
    QCOMPARE(simulator::sim_setup_prepared_config("two-units"), 3);
    QCOMPARE(log.lines().last(),
             QString("Info: Failed to setup simulation config  \"two-units\" with code 3"));
    QFile args(dir.filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("--dfu-util-command setup_prepared_config two-units\n"));
}

void TestSimulatorSetup::simulator_dir_beside_installed_program_data() {
    QTest::addColumn<QString>("installed_script"); // created under share/velanto-upgrade
    QTest::addColumn<QString>("build_tree_dir");
    QTest::addColumn<QString>("expected"); // "installed", "build tree"

    QTest::newRow("installed wins") << "file"
                                    << "/src/simulator"
                                    << "installed";
    QTest::newRow("installed, no build tree") << "file"
                                              << ""
                                              << "installed";
    QTest::newRow("nothing installed") << ""
                                       << "/src/simulator"
                                       << "build tree";
    QTest::newRow("script name is a directory") << "dir"
                                                << "/src/simulator"
                                                << "build tree";
    // With neither a script nor a build tree the installed location is returned anyway, as the
    // only one left.
    QTest::newRow("build for installing") << ""
                                          << ""
                                          << "installed";
}

void TestSimulatorSetup::simulator_dir_beside_installed_program() {
    QFETCH(QString, installed_script);
    QFETCH(QString, build_tree_dir);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("usr/bin"));
    // This folder exists in every row, so the choice has to rest on the script in it.
    QVERIFY(QDir(root.path()).mkpath("usr/share/velanto-upgrade"));
    const QString share = root.filePath("usr/share/velanto-upgrade");
    if (installed_script == "file") {
        QFile script(share + "/dfu-util_simulator.sh");
        QVERIFY(script.open(QIODevice::WriteOnly));
    } else if (installed_script == "dir") {
        QVERIFY(QDir(share).mkdir("dfu-util_simulator.sh"));
    }

    // The result is compared as text, so the installed path must come without .. parts, and the
    // build tree directory is handed back just as it was given.
    const QString dir = simulator::locate_simulator_dir(root.filePath("usr/bin"), build_tree_dir);
    QCOMPARE(dir, expected == "installed" ? share : build_tree_dir);
}

QTEST_GUILESS_MAIN(TestSimulatorSetup)
#include "test_simulator_setup.moc"
