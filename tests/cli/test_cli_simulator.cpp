// velanto-upgrade-cli --simulator against the simulator script's prepared configurations, each
// in a private simulator directory.

#include "cli_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TestCliSimulator : public QObject {
    Q_OBJECT
private:
    // An upgrade of the simulated unit with this record file (none when empty) and these
    // [record] lines in the user's velanto-upgrade.conf, under home's data and config folders.
    static CliProcess::Result upgrade_with_record(const QTemporaryDir& home,
                                                  const QByteArray& record,
                                                  const QString& settings) {
        const QString record_path = home.filePath("data/velanto-upgrade/service-record.sqlite");
        if (!record.isEmpty()) {
            QDir().mkpath(QFileInfo(record_path).path());
            QFile file(record_path);
            if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size()) {
                return {};
            }
        }
        QDir().mkpath(home.filePath("config/velanto"));
        QFile conf(home.filePath("config/velanto/velanto-upgrade.conf"));
        if (!conf.open(QIODevice::WriteOnly)) {
            return {};
        }
        conf.write(("[record]\n" + settings + "\n").toUtf8());
        conf.close();

        const QString state = home.filePath("state");
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELANTO_SIM_DIR", state);
        setup.setProcessEnvironment(environment);
        setup.start(qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT"),
                    {"--dfu-util-command", "setup_prepared_config", "upgrade"});
        if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
            return {};
        }
        CliProcess cli(QString(), home.path());
        cli.set_variable("VELANTO_SIM_DIR", state);
        cli.set_variable("VELANTO_SIM_FAST", "1");
        cli.set_variable("VELANTO_SIM_RETURN_DELAY_MS", "200");
        cli.set_variable("XDG_DATA_HOME", home.filePath("data"));
        cli.set_variable("XDG_CONFIG_HOME", home.filePath("config"));
        cli.start_cli({"--simulator", "--json", "upgrade", "--wait", "60"});
        return cli.finish(120000);
    }

private slots:
    // As on a console, over ssh or in a package script: no display of any kind.
    void answers_without_a_display_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed"); // a fragment of stdout and stderr
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: velanto-upgrade-cli";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "velanto-upgrade-cli " VELANTO_VERSION;
        QTest::newRow("wrong option") << QStringList{"--bogus"} << 1 << "Unknown option 'bogus'";
    }

    void answers_without_a_display() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, printed);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        cli.setProcessEnvironment(environment);
        cli.start(CliProcess::program(), arguments);
        QVERIFY(cli.waitForFinished(20000));
        const QString output =
            QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == status, qPrintable(output));
        QVERIFY2(output.contains(printed), qPrintable(output));
    }

    // A TMPDIR in which another user could rename the working directory and put a folder of
    // theirs (with a dfu-util of theirs) in its place: refused before anything is made there.
    void temporary_folder_others_can_rename_in_is_refused_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("other_owner"); // owned by nobody (needs root to arrange)
        QTest::addColumn<QString>("reason");   // empty: the folder is used
        QTest::newRow("writable by all, no sticky bit")
            << 0777 << false << "other users may write in it, and it has no sticky bit";
        QTest::newRow("writable by the group, no sticky bit")
            << 0770 << false << "other users may write in it, and it has no sticky bit";
        QTest::newRow("writable by all, sticky") << 01777 << false << "";
        QTest::newRow("this user's alone") << 0700 << false << "";
        QTest::newRow("another user's") << 0755 << true << "owned by another user";
    }

    void temporary_folder_others_can_rename_in_is_refused() {
        QFETCH(int, mode);
        QFETCH(bool, other_owner);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath("tmp");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray path = QFile::encodeName(folder);
        if (other_owner) {
            if (::geteuid() != 0) {
                QSKIP("a folder of another user needs root to make");
            }
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        }
        QVERIFY(::chmod(path.constData(), mode_t(mode)) == 0);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", folder);
        cli.setProcessEnvironment(environment);
        cli.start(CliProcess::program(), {"--simulator", "list"});
        QVERIFY(cli.waitForFinished(20000));
        const QString error = QString::fromUtf8(cli.readAllStandardError());
        if (reason.isEmpty()) {
            QVERIFY2(cli.exitCode() != 5, qPrintable(error));
        } else {
            QCOMPARE(cli.exitCode(), 5);
            QVERIFY2(error.contains("the working directory cannot be made in " + folder + " (" +
                                    reason + "; set TMPDIR to a folder of your own)"),
                     qPrintable(error));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        }
        ::chmod(path.constData(), 0700);
        QDir(folder).removeRecursively();
    }

    // Another user's lock file of the unit, which this user may not open: the unit is not this
    // user's to drive, whoever may be driving it. The command line runs as nobody through
    // setpriv; the lock file is root's, 0600, in a shared sticky folder.
    void unit_whose_lock_this_user_cannot_open_is_refused() {
        if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty()) {
            QSKIP("needs root and setpriv to run the command line as another user");
        }
        // Outside the suite's own temporary folder, which only root may enter.
        QTemporaryDir shared(QDir::rootPath() + "tmp/velanto-other-user-XXXXXX");
        QVERIFY(shared.isValid());
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QString locks = shared.filePath("locks");
        const QString state = shared.filePath("state");
        const QString temp = shared.filePath("tmp");
        for (const QString& folder : {locks, state, temp}) {
            QVERIFY(QDir().mkdir(folder));
        }
        QVERIFY(::chmod(QFile::encodeName(locks).constData(), 01777) == 0);
        for (const QString& folder : {state, temp}) {
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        QFile lock(locks + "/velanto-unit-206D32A3524E.lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QVERIFY(lock.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        lock.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELANTO_SIM_DIR", state + "/sim");
        environment.insert("VELANTO_SIM_FAST", "1");
        environment.insert("VELANTO_UNIT_LOCK_DIR", locks);
        environment.insert("TMPDIR", temp);
        environment.insert("XDG_RUNTIME_DIR", temp);
        const QStringList as_nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
        QProcess setup;
        setup.setProcessEnvironment(environment);
        setup.start("setpriv",
                    as_nobody + QStringList{qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT"),
                                            "--dfu-util-command", "setup_prepared_config",
                                            "upgrade"});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);

        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start("setpriv", as_nobody + QStringList{CliProcess::program(), "--simulator", "--json",
                                                     "upgrade"});
        QVERIFY(cli.waitForFinished(60000));
        const QString output = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(cli.exitCode() == 5, qPrintable(output + cli.readAllStandardError()));
        QVERIFY2(output.contains("\"reason\":\"setup_failed\"") &&
                     output.contains("cannot make the lock " + lock.fileName()),
                 qPrintable(output));
        QVERIFY(!output.contains("\"event\":\"unit_read\""));
        QVERIFY(!output.contains("\"event\":\"write_started\""));
        QDir(state).removeRecursively();
        QDir(temp).removeRecursively();
    }

    // The service record's faults never cost a write, unless the settings ask for the record:
    // the file is left byte for byte as it was, and the user is told.
    void service_record_faults_never_cost_a_write_data() {
        QTest::addColumn<QByteArray>("record"); // the record file's bytes; empty: none
        QTest::addColumn<QString>("settings");  // velanto-upgrade.conf's [record] lines
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told"); // on standard error
        const QByteArray garbage("not a record at all\n", 20);
        QTest::newRow("a corrupt record") << garbage << "" << 0 << "the attempt is not recorded";
        QTest::newRow("a corrupt record that is required") << garbage << "required=true" << 5 << "";
        QTest::newRow("a password in the shared setting")
            << QByteArray() << "shared=\"host=db password=secret\"" << 1 << ".pgpass";
    }

    void service_record_faults_never_cost_a_write() {
        QFETCH(QByteArray, record);
        QFETCH(QString, settings);
        QFETCH(int, status);
        QFETCH(QString, told);
        QTemporaryDir home;
        const QString record_path = home.filePath("data/velanto-upgrade/service-record.sqlite");
        const CliProcess::Result result = upgrade_with_record(home, record, settings);
        QVERIFY2(result.exit_code == status, result.out + result.err);
        QVERIFY2(result.err.contains(told.toUtf8()), result.err);
        QVERIFY2(!result.err.contains("secret"), result.err); // the password is never shown
        if (!record.isEmpty()) {
            QFile file(record_path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), record);
            QCOMPARE(QDir(QFileInfo(record_path).path()).entryList(QDir::Files),
                     QStringList{"service-record.sqlite"});
        }
        if (status == 0) {
            QCOMPARE(result.of("record_failed").size(), 1);
            QVERIFY(result.of("recorded").isEmpty());
            QCOMPARE(result.of("verified").size(), 1);
        } else {
            // Refused before the unit was touched.
            QVERIFY(result.of("unit_found").isEmpty());
            QVERIFY(result.of("write_started").isEmpty());
        }
    }

    // keep=false: the upgrade runs as ever, and the record is neither made, opened nor told
    // about; beside required=true it is refused before the unit is touched.
    void a_record_turned_off_is_left_alone_data() {
        QTest::addColumn<QByteArray>("record"); // the record file's bytes; empty: none
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("status");
        QTest::newRow("no record yet") << QByteArray() << "keep=false" << 0;
        QTest::newRow("a corrupt record")
            << QByteArray("not a record at all\n", 20) << "keep=no" << 0;
        QTest::newRow("beside required=true") << QByteArray() << "keep=false\nrequired=true" << 1;
    }
    void a_record_turned_off_is_left_alone() {
        QFETCH(QByteArray, record);
        QFETCH(QString, settings);
        QFETCH(int, status);
        QTemporaryDir home;
        const CliProcess::Result result = upgrade_with_record(home, record, settings);
        QVERIFY2(result.exit_code == status, result.out + result.err);
        QVERIFY(result.of("recorded").isEmpty());
        QVERIFY(result.of("record_failed").isEmpty());
        QVERIFY2(!result.err.contains("not recorded"), result.err);
        if (status == 0) {
            QCOMPARE(result.of("verified").size(), 1);
            QVERIFY(result.of("finished").front()["attempt_id"].toString().size() > 0);
        } else {
            QVERIFY2(result.err.contains("keep=false"), result.err);
            QVERIFY(result.of("unit_found").isEmpty());
        }
        const QString folder = home.filePath("data/velanto-upgrade");
        if (record.isEmpty()) {
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            QFile file(folder + "/service-record.sqlite");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), record);
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"service-record.sqlite"});
        }
    }

    // TMPDIR names a folder that does not exist: the message names it and says so.
    void missing_temporary_folder_is_named() {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing");
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", missing);
        cli.setProcessEnvironment(environment);
        cli.start(CliProcess::program(), {"--simulator", "list"});
        QVERIFY(cli.waitForFinished(20000));
        const QString error = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 5); // the working files cannot be prepared
        QVERIFY2(error.contains("the working directory cannot be made in " + missing +
                                " (No such file or directory); set TMPDIR"),
                 qPrintable(error));
    }

    void simulated_unit_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("last_step"); // the event before "finished"
        QTest::newRow("upgrade cycle") << "upgrade"
                                       << "upgrade" << 0 << "verified";
        // ST's bootloader resets at the leave: dfu-util exits 74 after the whole image.
        QTest::newRow("unit resets at the leave") << "leave-resets"
                                                  << "upgrade" << 0 << "verified";
        QTest::newRow("current unit") << "current"
                                      << "upgrade" << 0 << "verified";
        QTest::newRow("changed byte") << "differs"
                                      << "verify" << 4 << "verified";
        QTest::newRow("another product") << "other-product"
                                         << "upgrade" << 3 << "error";
        QTest::newRow("blank OTP block") << "blank-otp"
                                         << "upgrade" << 3 << "error";
        QTest::newRow("no unit") << "no-unit"
                                 << "info" << 2 << "error";
        QTest::newRow("two units") << "two-units"
                                   << "upgrade" << 2 << "error";
        QTest::newRow("failed write") << "download-fails"
                                      << "upgrade" << 5 << "error";
        QTest::newRow("failed read") << "otp-read-fails"
                                     << "info" << 5 << "error";
        QTest::newRow("access denied") << "access-denied"
                                       << "list" << 6 << "error";
    }

    void simulated_unit() {
        QFETCH(QString, configuration);
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(QString, last_step);

        QTemporaryDir simulator_dir;
        QTemporaryDir runtime;
        QVERIFY(simulator_dir.isValid() && runtime.isValid());
        const QString state = simulator_dir.path() + "/state";
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELANTO_SIM_DIR", state);
        setup.setProcessEnvironment(environment);
        setup.start(qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT"),
                    {"--dfu-util-command", "setup_prepared_config", configuration});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);

        CliProcess cli(QString(), runtime.path());
        cli.set_variable("VELANTO_SIM_DIR", state);
        cli.set_variable("VELANTO_SIM_FAST", "1");
        cli.set_variable("VELANTO_SIM_RETURN_DELAY_MS", "200");
        cli.start_cli({"--simulator", "--json", command, "--wait", "60"});
        const CliProcess::Result result = cli.finish(120000);
        QVERIFY2(result.exit_code == status, result.out + result.err);
        QVERIFY2(result.json_problem.isEmpty(), qPrintable(result.json_problem));
        QVERIFY(result.events.size() >= 2);
        QCOMPARE(result.events.last()["exit_status"].toInt(), status);
        // The last step before the attempt is recorded and the run finishes.
        QStringList steps = result.names();
        steps.removeAll("recorded");
        QCOMPARE(steps[steps.size() - 2], last_step);
        // Every record can be put in order, and the last one names the unit it was about.
        for (const QJsonObject& event : result.events) {
            QVERIFY2(QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs).isValid(),
                     qPrintable(event["time"].toString()));
        }
        if (!result.of("unit_found").isEmpty()) {
            QCOMPARE(result.events.last()["serial"].toString(),
                     result.of("unit_found").first()["serial"].toString());
        }
        if (configuration == "two-units") {
            QCOMPARE(result.of("error").last()["serials"].toArray().size(), 2);
        }
        if (configuration == "upgrade" || configuration == "leave-resets") {
            QCOMPARE(result.of("write_started").size(), 1);
            QCOMPARE(result.of("written").size(), 1);
            const QJsonObject written = result.of("written").first();
            const bool resets = configuration == "leave-resets";
            QCOMPARE(written["exit_code"].toInt(), resets ? 74 : 0);
            QCOMPARE(written["leave_confirmed"].toBool(), !resets);
            QCOMPARE(result.of("unit_read").last()["verdict"].toString(), QString("current"));
            QCOMPARE(result.of("verified").last()["result"].toString(), QString("equal"));
        }
        if (configuration == "current") {
            QVERIFY(result.of("write_started").isEmpty());
        }
    }

    // A serial names its unit in any case; one of letters that no unit has is not found, not
    // refused as a usage error.
    void serial_named_in_any_case_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("status");
        QTest::newRow("as listed") << "206D32A3524E" << 0;
        QTest::newRow("lower case") << "206d32a3524e" << 0;
        QTest::newRow("mixed case") << "206d32A3524e" << 0;
        QTest::newRow("letters of another unit") << "BENCH0001" << 2;
    }

    void serial_named_in_any_case() {
        QFETCH(QString, serial);
        QFETCH(int, status);
        QTemporaryDir simulator_dir;
        QTemporaryDir runtime;
        QVERIFY(simulator_dir.isValid() && runtime.isValid());
        const QString state = simulator_dir.path() + "/state";
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELANTO_SIM_DIR", state);
        setup.setProcessEnvironment(environment);
        setup.start(qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT"),
                    {"--dfu-util-command", "setup_prepared_config", "upgrade"});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);

        CliProcess cli(QString(), runtime.path());
        cli.set_variable("VELANTO_SIM_DIR", state);
        cli.set_variable("VELANTO_SIM_FAST", "1");
        cli.start_cli({"--simulator", "--json", "info", "--serial", serial});
        const CliProcess::Result result = cli.finish(120000);
        QVERIFY2(result.exit_code == status, result.out + result.err);
        QVERIFY2(result.json_problem.isEmpty(), qPrintable(result.json_problem));
        if (status == 0) {
            QCOMPARE(result.of("unit_found").front()["serial"].toString(), QString("206D32A3524E"));
            QCOMPARE(result.events.last()["serial"].toString(), QString("206D32A3524E"));
        } else {
            QCOMPARE(result.of("error").front()["reason"].toString(), QString("unit_not_found"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliSimulator)
#include "test_cli_simulator.moc"
