/*
 * Starts the built program in separate processes and judges it by its exit status, its output and
 * the files it leaves. Where the program ends early, through an option, a missing display, a bad
 * temporary folder or a second start, the test waits for the exit and then reads the output. Where
 * it has to be running, the test polls the log for the result of the tool check and ends it with a
 * signal. Each test has its own runtime directory, because the lock file in it makes one run block
 * another; the lock tests share one between two runs on purpose.
 */
#include <QCryptographicHash>
#include <QtTest>
#include <csignal>

// Runs the real program and follows its log on the standard error stream.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void unknown_option_ends_with_status_1();
    void help_and_version_end_with_status_0_data();
    void help_and_version_end_with_status_0();
    void without_a_display_it_says_so_data();
    void without_a_display_it_says_so();
    void startup_logs_each_step_and_cleans_up_on_sigterm_data();
    void startup_logs_each_step_and_cleans_up_on_sigterm();
    void unusable_temporary_directory_ends_with_status_1_data();
    void unusable_temporary_directory_ends_with_status_1();
    void aborted_start_leaves_no_working_directory();
    void second_instance_ends_with_status_1();
    void lock_of_a_dead_instance_does_not_block();

private:
    // As on a console or over ssh: no display of any kind, Qt left to pick its platform.
    static QProcessEnvironment without_display(QProcessEnvironment environment);
    static QStringList wait_for_line(QProcess& process, QString& collected, const QString& part);
    // The program's environment with a private runtime directory (and temporary directory).
    static QProcessEnvironment private_environment(const QString& runtime_dir,
                                                   const QString& temp_dir = QString());
};

// The lock file lies in XDG_RUNTIME_DIR, so a fresh directory keeps a test clear of a program
// already running for the same user, and passing the same one twice makes two runs compete. The
// working directory is made in TMPDIR; without temp_dir the inherited setting stays.
QProcessEnvironment TestStartup::private_environment(const QString& runtime_dir,
                                                     const QString& temp_dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir);
    if (!temp_dir.isEmpty()) {
        environment.insert("TMPDIR", temp_dir);
    }
    return environment;
}

// Works on its own copy, so the caller's environment keeps its display settings. QT_QPA_PLATFORM
// goes as well, since a value such as offscreen would let Qt start without a display.
QProcessEnvironment TestStartup::without_display(QProcessEnvironment environment) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    return environment;
}

// Adds standard error to collected until it contains part, in waits of up to 200 ms and for about
// 20 s in total. Running out of time is no failure here: the caller must check the text. Earlier
// output stays in collected, and a part already in it returns at once.
QStringList TestStartup::wait_for_line(QProcess& process, QString& collected, const QString& part) {
    QElapsedTimer timer;
    timer.start();
    while (!collected.contains(part) && timer.elapsed() < 20000) {
        process.waitForReadyRead(200);
        collected += QString::fromUtf8(process.readAllStandardError());
    }
    return collected.split('\n');
}

void TestStartup::unknown_option_ends_with_status_1() {
    QTemporaryDir runtime_dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir.path());
    // The display variables are removed to show that the option is judged before a display is
    // needed.
    process.setProcessEnvironment(without_display(environment));
    process.start(VELANTO_UPGRADE_EXECUTABLE, {"--foo"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("Unknown option 'foo'"));
}

void TestStartup::help_and_version_end_with_status_0_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("printed"); // lines of the standard output, in order
    const QStringList help = {"Usage: ",
                              "Options:",
                              "-s, --use-simulator",
                              "-S, --no-use-simulator",
                              "-l, --use-log-window",
                              "-h, --help",
                              "-v, --version"};
    QTest::newRow("--help") << "--help" << help;
    QTest::newRow("-h") << "-h" << help;
    // The image the build put into the resources, and its digest computed here.
    QFile image(QString(VELANTO_RESOURCE_DIR) + "/firmware.bin");
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QString sha256 =
        QCryptographicHash::hash(image.readAll(), QCryptographicHash::Sha256).toHex();
    const QStringList version = {QString("velanto-upgrade ") + VELANTO_VERSION,
                                 QString("bundled dfu-util ") + VELANTO_DFU_UTIL_VERSION,
                                 "firmware image C2 for Kal-40 (product type 3), SHA-256 " +
                                     sha256};
    QTest::newRow("--version") << "--version" << version;
    QTest::newRow("-v") << "-v" << version;
}

void TestStartup::help_and_version_end_with_status_0() {
    QFETCH(QString, option);
    QFETCH(QStringList, printed);
    QTemporaryDir runtime_dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir.path());
    process.setProcessEnvironment(without_display(environment));
    process.start(VELANTO_UPGRADE_EXECUTABLE, {option});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // The index only moves forward, so the texts must appear in the given order, with other lines
    // allowed between them. It stays on a line that matched, so two texts may share one; reaching
    // the end means the text is missing.
    int at = 0;
    for (const QString& expected : printed) {
        while (at < lines.size() && !lines[at].contains(expected)) {
            ++at;
        }
        QVERIFY2(at < lines.size(), qPrintable(expected + " missing in:\n" + lines.join('\n')));
    }
    // Nothing of the start-up has run: no window, no tool check in the log.
    QVERIFY(!QString::fromUtf8(process.readAllStandardError()).contains("execution test"));
}

void TestStartup::without_a_display_it_says_so_data() {
    QTest::addColumn<QString>("display"); // DISPLAY, empty for none
    QTest::addColumn<QString>("advice");
    QTest::newRow("none set") << QString() << "none is set";
    // A display number that no server has.
    QTest::newRow("unreachable") << ":8765"
                                 << "the display ':8765' cannot be reached";
}

void TestStartup::without_a_display_it_says_so() {
    QFETCH(QString, display);
    QFETCH(QString, advice);
    QTemporaryDir runtime_dir;
    QTemporaryDir temp_dir;
    QProcess process;
    QProcessEnvironment environment =
        without_display(private_environment(runtime_dir.path(), temp_dir.path()));
    // Set after without_display has removed the inherited value, so the program sees the row's
    // display or none.
    if (!display.isEmpty()) {
        environment.insert("DISPLAY", display);
    }
    process.setProcessEnvironment(environment);
    process.start(VELANTO_UPGRADE_EXECUTABLE, {"-s"});
    QVERIFY(process.waitForFinished(20000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    // Qt aborts the process when no platform plugin can be started, which would count as a crash.
    // A normal exit with 1 shows that the program noticed the missing display itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(error.contains("needs a display, but " + advice), qPrintable(error));
    QVERIFY2(error.contains("xvfb-run velanto-upgrade"), qPrintable(error));
    // Reinstalling is the advice in Qt's own message about platform plugins, which would mislead
    // here.
    QVERIFY2(!error.contains("Reinstalling"), qPrintable(error));
    // Nothing is left behind in the temporary directory.
    QCOMPARE(QDir(temp_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestStartup::startup_logs_each_step_and_cleans_up_on_sigterm_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("options_line");
    QTest::addColumn<QString>("mode_line");
    QTest::addColumn<QString>("version_program");
    QTest::addColumn<QString>("version_arguments");

    // "<dir>" stands for the working directory, known only once the program runs.
    QTest::newRow("real tool")
        << QStringList{}
        << "Initial value of 'simulator::use'=false, isSet('-s')=false, isSet('-S')=false"
        << "Will use real device (i.e. no option 'use_simulator'.)"
        << "<dir>/dfu-util"
        << "(\"-V\")";
    // The tool is extracted and marked all the same; the version check asks the script.
    QTest::newRow("simulator")
        << QStringList{"-s"}
        << "Initial value of 'simulator::use'=false, isSet('-s')=true, isSet('-S')=false"
        << "Will use simulator (i.e. option 'use_simulator)." << VELANTO_SIMULATOR_SCRIPT
        << "(\"--dfu-util-command\", \"version\", \"-V\")";
}

// Follows one complete run: the log up to the tool check, the working files while the program
// runs, then the end by SIGTERM. The files have to be looked at before the signal, as the clean-up
// removes them.
void TestStartup::startup_logs_each_step_and_cleans_up_on_sigterm() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, options_line);
    QFETCH(QString, mode_line);
    QFETCH(QString, version_program);
    QFETCH(QString, version_arguments);

    QTemporaryDir runtime_dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_dir.path());
    process.setProcessEnvironment(environment);
    process.start(VELANTO_UPGRADE_EXECUTABLE, arguments);
    QVERIFY(process.waitForStarted());
    QString log;
    const QStringList lines = wait_for_line(process, log, "Result of execution test");

    // The directory's name differs from run to run, so it is read from the log: from
    // "/tmp/upgrade_a1B2c3/dfu-util" the group captures /tmp/upgrade_a1B2c3.
    const QRegularExpression dir_pattern("\"(/[^\"]*/upgrade_[^/\"]{6})/dfu-util\"");
    const QRegularExpressionMatch match = dir_pattern.match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log));
    const QString dir = match.captured(1);

    // The double spaces and the quotes come from QDebug, which puts a space between its items and
    // quotes strings.
    const QStringList expected = {
        options_line,
        mode_line,
        "Compiled for platform (OS): Linux with 'DEBUG' not defined",
        "Extracted  \"firmware.dfu\"",
        "Extracted  \"firmware.bin\"",
        "Extracted  \"dfu-util\"",
        "Extracted  \"libusb-1.0.so.0\"",
        // Decoded from the image right after its proof.
        "Reading desired FW_Info from  \"" + dir + "/firmware.bin\"",
        "Changing file permissions to make it executable: \"" + dir + "/dfu-util\"",
        "Start  \"" + QString(version_program).replace("<dir>", dir) + "\" " + version_arguments,
        "Result of execution test: status was ok and output: \"as expected\"",
    };
    // In this order; the main window's own lines come between, as it is shown before the
    // working files are extracted.
    int at = 0;
    // Only an exact match with the step that is due moves the index on, so a step logged too early
    // counts as missing.
    for (const QString& line : lines) {
        if (at < expected.size() && line == expected[at]) {
            ++at;
        }
    }
    QVERIFY2(at == expected.size(),
             qPrintable("missing: " + expected.value(at) + "\nin:\n" + lines.join('\n')));
    // The window is on the screen before the tool is checked, and the machines start after.
    const int shown = lines.indexOf("Download  disabled");
    const int checked = lines.indexOf(expected.last());
    QVERIFY2(shown >= 0 && shown < checked, qPrintable(lines.join('\n')));

    // Owner, group and other bits: the file's mode, whoever runs the test.
    const auto mode = [](const QString& path) {
        // Qt's flags use one hex digit each for owner, current user, group and other: 0x7000,
        // 0x0700, 0x0070 and 0x0007. The mask leaves out 0x0700, which depends on who asks. Read
        // for all is 0x4044, and with execute it is 0x5055.
        return QFileInfo(path).permissions() & QFile::Permissions(0x7077);
    };
    const QFile::Permissions read_all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions exec_all = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QCOMPARE(mode(dir + "/firmware.bin"), read_all);
    QCOMPARE(mode(dir + "/firmware.dfu"), read_all);
    QCOMPARE(mode(dir + "/libusb-1.0.so.0"), read_all);
    QCOMPARE(mode(dir + "/dfu-util"), read_all | exec_all);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    // A process that SIGTERM kills outright is reported as CrashExit. The normal exit with 128 +
    // 15 = 143 shows that the signal was handled and the program ended in order, so its directory
    // must be gone.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + SIGTERM); // ended by the signal, after the clean-up
    QVERIFY2(!QFileInfo::exists(dir), qPrintable(dir));
}

void TestStartup::unusable_temporary_directory_ends_with_status_1_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder"); // TMPDIR: "a-file" is a file, "missing" does not exist
    // The reasons are the system's own texts for ENOTDIR and ENOENT.
    QTest::addColumn<QString>("reason");
    QTest::newRow("real tool") << QStringList{} << "a-file"
                               << "Not a directory";
    QTest::newRow("simulator") << QStringList{"-s"} << "a-file"
                               << "Not a directory";
    // Qt's own temporary path is empty for it; the message names the folder all the same.
    QTest::newRow("missing folder") << QStringList{} << "missing"
                                    << "No such file or directory";
}

// Without its working directory the program must not run a dfu-util found on the search path.
void TestStartup::unusable_temporary_directory_ends_with_status_1() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString not_a_dir = dir.filePath(folder);
    QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(dir.filePath("bin")) && QDir().mkpath(dir.filePath("runtime")));
    // The dfu-util made below is put first on the search path and creates this file when it runs,
    // so a launch is noticed even if the log says nothing of it.
    const QString marker = dir.filePath("search-path-tool-ran");
    QFile tool(dir.filePath("bin/dfu-util"));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.write(QString("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    QProcessEnvironment environment = private_environment(dir.filePath("runtime"), not_a_dir);
    environment.insert("PATH", dir.filePath("bin") + ":" + environment.value("PATH"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(VELANTO_UPGRADE_EXECUTABLE, arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(log.contains("Cannot start: the working directory cannot be made in " + not_a_dir +
                          " (" + reason + ")"),
             qPrintable(log));
    QVERIFY2(!log.contains("Start "), qPrintable(log));
    QVERIFY(!QFileInfo::exists(marker));
}

// The display is missing: the start-up ends before any of its steps.
void TestStartup::aborted_start_leaves_no_working_directory() {
    QTemporaryDir runtime_dir;
    QTemporaryDir temp_dir;
    QProcessEnvironment environment = private_environment(runtime_dir.path(), temp_dir.path());
    // xcb is set outright because an inherited value such as offscreen would start without a
    // display, and the run would not end by itself.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(VELANTO_UPGRADE_EXECUTABLE, QStringList{});
    QVERIFY(process.waitForFinished(20000));
    // Either end is accepted, a crash such as Qt's abort or an exit status other than 0; what
    // counts is the empty temporary directory below.
    QVERIFY(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
    QCOMPARE(QDir(temp_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestStartup::second_instance_ends_with_status_1() {
    QTemporaryDir runtime_dir;
    QProcess first;
    first.setProcessEnvironment(private_environment(runtime_dir.path()));
    first.start(VELANTO_UPGRADE_EXECUTABLE, {"-s"});
    QVERIFY(first.waitForStarted());
    QString first_log;
    // The second start has to wait for this line: by then the first program holds the lock, and
    // without the wait either of the two could win it.
    wait_for_line(first, first_log, "Result of execution test");
    QVERIFY2(first_log.contains("Result of execution test"), qPrintable(first_log));

    QProcess second;
    second.setProcessEnvironment(private_environment(runtime_dir.path()));
    second.start(VELANTO_UPGRADE_EXECUTABLE, {"-s"});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString log = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(log.contains(QString("The Velanto Firmware Upgrade Tool is running already "
                                  "(process %1).")
                              .arg(first.processId())),
             qPrintable(log));
    // The refusal has to come before the tool check, whose launch is logged with Start.
    QVERIFY2(!log.contains("Start "), qPrintable(log));

    // The first one runs on, and frees the lock when it ends.
    QCOMPARE(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 128 + SIGTERM);
    // An orderly end removes the lock file; the next test covers an end that cannot.
    QVERIFY(!QFileInfo::exists(runtime_dir.filePath("velanto-upgrade.lock")));
}

// A lock file alone must not keep the program from starting when the process that made it is dead.
// The first run is killed once it is up, its lock file is checked to exist, and a second run in
// the same runtime directory has to get as far as the tool check.
void TestStartup::lock_of_a_dead_instance_does_not_block() {
    QTemporaryDir runtime_dir;
    // The killed program cannot remove its working directory; it leaves it in here.
    QTemporaryDir killed_temp_dir;
    QProcess killed;
    killed.setProcessEnvironment(private_environment(runtime_dir.path(), killed_temp_dir.path()));
    killed.start(VELANTO_UPGRADE_EXECUTABLE, {"-s"});
    QString killed_log;
    wait_for_line(killed, killed_log, "Result of execution test");
    killed.kill(); // no clean-up: its lock file stays behind
    QVERIFY(killed.waitForFinished(20000));
    // Without this check the test would prove nothing if the program had been killed before it
    // made its lock.
    QVERIFY(QFileInfo::exists(runtime_dir.filePath("velanto-upgrade.lock")));

    QProcess next;
    next.setProcessEnvironment(private_environment(runtime_dir.path()));
    next.start(VELANTO_UPGRADE_EXECUTABLE, {"-s"});
    QString log;
    wait_for_line(next, log, "Result of execution test");
    QVERIFY2(log.contains("Result of execution test: status was ok"), qPrintable(log));
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(20000));
    QCOMPARE(next.exitCode(), 128 + SIGTERM);
}

// The test process needs no display itself; the programs it starts take theirs from the
// environment they are given.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
