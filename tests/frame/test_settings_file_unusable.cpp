/*
 * Gives start-up an absent or damaged settings file and compares the complete error output. The
 * test writes a row's content to a temporary file, then starts this program again with the file's
 * path in VELANTO_TEST_CHILD_SETTINGS. main sees the variable and loads that file instead of
 * running the tests, so the exit ends only the child.
 */
#include "startup.h"

#include <QtTest>

// Runs itself as a child that loads a settings file which cannot be used, and checks that
// start-up stops with status 1 and one line that says why.
class TestSettingsFileUnusable : public QObject {
    Q_OBJECT
private slots:
    void start_up_ends_with_status_1_and_says_why_data();
    void start_up_ends_with_status_1_and_says_why();
};

void TestSettingsFileUnusable::start_up_ends_with_status_1_and_says_why_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");     // after the file's path

    QTest::newRow("missing") << QByteArray() << QString();
    QTest::newRow("truncated") << QByteArray(R"({"labels": [{"id": "status_noDev", "te)")
                               << ": unterminated string at offset 39";
    // The file reader cuts the text at the NUL.
    QTest::newRow("NUL") << QByteArray("{\"labels\": [\0]}", 15)
                         << ": unterminated array at offset 12";
    // The text before the brackets is 11 characters long and the expected offset is 11 + 1024 =
    // 1035, so parsing stops within the 1100 opening brackets and does not get to the closing
    // ones.
    QTest::newRow("nested too deeply")
        << QByteArray(R"({"labels": )") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}"
        << ": too deeply nested document at offset 1035";
    QTest::newRow("top level an array") << QByteArray("[]") << ": the top level is not an object";
}

void TestSettingsFileUnusable::start_up_ends_with_status_1_and_says_why() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings_GUI.json");
    // The file is closed at the end of this block, so the content is on disk before the child
    // starts. With no content the path names nothing, which is the missing case.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELANTO_TEST_CHILD_SETTINGS", path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList{});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    // A file that cannot be opened has its own wording, which ends after the path, so the reason
    // column is not used for that row.
    const QString expected =
        content.isEmpty()
            ? "Cannot start without the GUI settings file: Couldn't open file: " + path + "\n"
            : "Cannot start without the GUI settings file: Couldn't parse "
              "file: " +
                  path + reason + "\n";
    QCOMPARE(QString::fromUtf8(child.readAllStandardError()), expected);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VELANTO_TEST_CHILD_SETTINGS")) {
        load_gui_settings_or_exit(qEnvironmentVariable("VELANTO_TEST_CHILD_SETTINGS"));
        return 0;
    }
    TestSettingsFileUnusable test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_settings_file_unusable.moc"
