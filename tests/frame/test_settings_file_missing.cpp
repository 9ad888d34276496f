/*
 * Checks that start-up gives up when its settings file is absent. The exit happens inside the
 * function under test, so that function has to run in another process: main looks for
 * VELANTO_TEST_CHILD and either loads the file or runs the test, which starts this same program
 * with the variable set.
 */
#include "startup.h"

#include <QtTest>

// Runs itself as a child that loads a settings file which does not exist.
class TestSettingsFileMissing : public QObject {
    Q_OBJECT
private slots:
    void start_up_ends_with_status_1_and_names_the_file();
};

void TestSettingsFileMissing::start_up_ends_with_status_1_and_names_the_file() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELANTO_TEST_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList{});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(child.readAllStandardError()),
             QString("Cannot start without the GUI settings file: Couldn't open file: "
                     "/nonexistent/settings_GUI.json\n"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // This comes before the test runs, or the child would start a child of its own. Status 0 is
    // reached only if the load returns, and then the parent's check for 1 fails.
    if (qEnvironmentVariableIsSet("VELANTO_TEST_CHILD")) {
        load_gui_settings_or_exit("/nonexistent/settings_GUI.json");
        return 0;
    }
    TestSettingsFileMissing test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_settings_file_missing.moc"
