// The working directory as the user meets it: a temporary directory too small for the
// working files stops the start, in the window (a message box, status 1) as on the command
// line (status 5, which scripts know for it); the directory left by an instance that was
// killed is removed at the next start, never that of an instance still running.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const int wait_ms = 60000;

// A tmpfs of `size` mounted for the life of the object; mounting needs root.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& path, const QString& size) : path_(path) {
        QDir().mkpath(path);
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size + ",mode=1777",
                                               "tmpfs", path}) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            QProcess::execute("umount", {path_});
        }
    }
    bool mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

QStringList working_dirs(const QString& temp) {
    return QDir(temp).entryList({"upgrade_*"}, QDir::Dirs);
}

} // namespace

class TestE2eWorkingFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir session;

    QProcessEnvironment environment(const QString& temp) const {
        QProcessEnvironment environment =
            SimulatorRun(session.filePath("simulator")).program_environment();
        environment.insert("TMPDIR", temp);
        return environment;
    }

    // A window in simulator mode with a runtime directory of its own (so the instance lock
    // lets it run beside the others), up to its tool check.
    std::unique_ptr<AppUnderTest> start_window(const QString& temp, const QString& name) {
        const QString runtime = session.filePath(name);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto app = std::make_unique<AppUnderTest>(velanto_upgrade_path(), QStringList{"-s"},
                                                  environment(temp), runtime);
        if (!app->started() ||
            app->wait_for_log("Result of execution test: status was ok", wait_ms) < 0) {
            return nullptr;
        }
        return app;
    }

private slots:
    void initTestCase() {
        QVERIFY(session.isValid());
        QVERIFY(SimulatorRun(session.filePath("simulator")).setup("upgrade"));
    }

    void too_small_temporary_directory_stops_the_start_data() {
        QTest::addColumn<QStringList>("arguments"); // of the window; empty row name: cli
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("first_missing"); // the first file that does not fit
        QTest::newRow("window, real tool") << QStringList{} << true << "firmware.bin";
        QTest::newRow("window, simulator") << QStringList{"-s"} << true << "firmware.bin";
        // It carries no DfuSe image: the library is the file that does not fit.
        QTest::newRow("command line") << QStringList{"list"} << false << "libusb-1.0.so.0";
    }

    // 512 KiB: less than the four working files (about 1 MB) need.
    void too_small_temporary_directory_stops_the_start() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, window);
        QFETCH(QString, first_missing);
        if (::geteuid() != 0) {
            QSKIP("mounting a tmpfs needs root");
        }
        const QString temp = session.filePath("small");
        const SmallFileSystem small(temp, "512k");
        QVERIFY2(small.mounted(), "mount -t tmpfs failed");

        const QString said = first_missing + " cannot be put into ";
        if (window) {
            AppUnderTest app(velanto_upgrade_path(), arguments, environment(temp), QString());
            QVERIFY(app.started());
            const int line = app.wait_for_log(
                "Cannot start: " + said + "the working directory " + temp + "/upgrade_", wait_ms);
            QVERIFY2(line >= 0, qPrintable(app.log().join('\n')));
            // The message box carries the tool's title; Return dismisses it.
            QVERIFY(app.press_key("Return"));
            QCOMPARE(app.wait_for_exit(wait_ms), 1);
            QVERIFY(app.log().filter("Start ").isEmpty()); // no dfu-util has run
            QVERIFY(app.log().filter("Starting sm_A").isEmpty());
            QVERIFY(app.log().filter("Firmware upgrade").isEmpty());
        } else {
            QProcess cli;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("TMPDIR", temp);
            environment.insert("XDG_RUNTIME_DIR", session.path());
            cli.setProcessEnvironment(environment);
            cli.start(VELANTO_CLI_PROGRAM, arguments);
            QVERIFY(cli.waitForFinished(wait_ms));
            QCOMPARE(cli.exitCode(), 5);
            const QString error = QString::fromLocal8Bit(cli.readAllStandardError());
            QVERIFY2(error.contains(said + temp + "/upgrade_"), qPrintable(error));
        }
        // The stop takes its working directory with it.
        QCOMPARE(working_dirs(temp), QStringList());
    }

    void working_directory_of_a_killed_instance_is_removed() {
        QTemporaryDir temp;
        const std::unique_ptr<AppUnderTest> running = start_window(temp.path(), "running");
        QVERIFY(running);
        const QStringList of_running = working_dirs(temp.path());
        QCOMPARE(of_running.size(), 1);

        std::unique_ptr<AppUnderTest> killed = start_window(temp.path(), "killed");
        QVERIFY(killed);
        QStringList of_killed = working_dirs(temp.path());
        of_killed.removeAll(of_running.front());
        QCOMPARE(of_killed.size(), 1);
        QVERIFY(killed->send_signal(SIGKILL));
        QCOMPARE(killed->wait_for_exit(wait_ms), -1);
        killed.reset();
        QVERIFY(QFileInfo::exists(temp.filePath(of_killed.front()))); // left behind

        const std::unique_ptr<AppUnderTest> next = start_window(temp.path(), "next");
        QVERIFY(next);
        QCOMPARE(next->log()
                     .filter("Removed the working directory of an ended instance: \"" +
                             temp.filePath(of_killed.front()) + "\"")
                     .size(),
                 1);
        QStringList now = working_dirs(temp.path());
        QCOMPARE(now.size(), 2);
        QVERIFY(now.contains(of_running.front()));
        QVERIFY(!now.contains(of_killed.front()));
        QVERIFY(running->window_state().contains("notice")); // still answers
        QCOMPARE(running->finish(), AppUnderTest::exit_status_after_sigterm);
        QCOMPARE(next->finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_GUILESS_MAIN(TestE2eWorkingFiles)
#include "test_e2e_working_files.moc"
