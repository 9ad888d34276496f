#include <QtTest>
#include <csignal>

// Runs the real program and follows its log on the standard error stream.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void unknown_option_ends_with_status_1();
    void help_and_version_end_with_status_0_data();
    void help_and_version_end_with_status_0();
    void startup_logs_each_step_and_cleans_up_on_sigterm_data();
    void startup_logs_each_step_and_cleans_up_on_sigterm();

private:
    static QStringList wait_for_line(QProcess& process, QString& collected, const QString& part);
};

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
    process.setProcessEnvironment(environment);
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
    const QStringList version = {QString("velanto-upgrade ") + VELANTO_VERSION,
                                 QString("bundled dfu-util ") + VELANTO_DFU_UTIL_VERSION};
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
    process.setProcessEnvironment(environment);
    process.start(VELANTO_UPGRADE_EXECUTABLE, {option});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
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

    const QRegularExpression dir_pattern("\"(/[^\"]*/upgrade_[^/\"]{6})/dfu-util\"");
    const QRegularExpressionMatch match = dir_pattern.match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log));
    const QString dir = match.captured(1);

    const QStringList expected = {
        options_line,
        mode_line,
        "Compiled for platform (OS): Linux with 'DEBUG' not defined",
        "Extracted  \"firmware.dfu\"",
        "Extracted  \"firmware.bin\"",
        "Extracted  \"dfu-util\"",
        "Extracted  \"libusb-1.0.so.0\"",
        "Changing file permissions to make it executable: \"" + dir + "/dfu-util\"",
        "Start  \"" + QString(version_program).replace("<dir>", dir) + "\" " + version_arguments,
        "Result of execution test: status was ok and output: \"as expected\"",
    };
    QStringList startup;
    for (const QString& line : lines) {
        if (!line.startsWith("Load/set default font") && !line.isEmpty()) {
            startup << line;
        }
    }
    QCOMPARE(startup.mid(0, expected.size()), expected);

    // Owner, group and other bits: the file's mode, whoever runs the test.
    const auto mode = [](const QString& path) {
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
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + SIGTERM); // ended by the signal, after the clean-up
    QVERIFY2(!QFileInfo::exists(dir), qPrintable(dir));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
