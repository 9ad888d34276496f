/*
 * Checks the temporary folder that holds the tool's working copies, and the small helpers that act
 * on files and text. extract_resources() copies resources into that folder and reports both by its
 * result and by log lines, which LogCapture collects for exact comparison. The folder,
 * Files::external_dir, is shared by the whole run, so a copy left by one test would make a later
 * extraction under the same name fail; cleanup() empties it between tests. The deletion and NUL
 * tests write into a QTemporaryDir of their own instead.
 */
#include "files.h"
#include "log_capture.h"
#include "support_misc.h"

#include <QtTest>

// QTest runs the private slots in the order declared. A slot ending in _data fills the rows for
// the slot it is named after, and cleanup() runs after every row.
class TestWorkingFiles : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void working_directory_is_private_and_named();
    void extraction_copies_read_only();
    void extracting_twice_fails_and_logs();
    void extraction_of_missing_resource_is_strict_or_not();
    void empty_list_logs_nothing();
    void mark_file_executable_adds_execute_bits();
    void mark_missing_file_executable_warns();
    void ensure_file_is_deleted_only_deletes_files();
    void unit_files_are_named_for_their_unit_data();
    void unit_files_are_named_for_their_unit();
    void remove_carriage_returns_data();
    void remove_carriage_returns();
    void load_text_file_stops_at_nul();
    void load_text_file_throws_for_missing_file();
};

void TestWorkingFiles::cleanup() {
    for (const QString& name : QDir(Files::external_dir.path()).entryList(QDir::Files)) {
        QFile file(Files::working_path(name));
        // Extracted copies are read-only, and some platforms refuse to delete such a file.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.remove();
    }
}

void TestWorkingFiles::working_directory_is_private_and_named() {
    QVERIFY(Files::external_dir.isValid());
    const QFileInfo dir(Files::external_dir.path());
    // absolutePath() of a directory's QFileInfo is its parent, so the folder must lie directly in
    // the system's temporary folder.
    QCOMPARE(dir.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(QRegularExpression("^upgrade_.{6}$").match(dir.fileName()).hasMatch());
    QCOMPARE(Files::basename.at(Files::libusb_library), QString("libusb-1.0.so.0"));
}

void TestWorkingFiles::extraction_copies_read_only() {
    LogCapture log;
    QVERIFY(Files::extract_resources({Files::desired_FW_bin, Files::dfu_util_executable}, true));
    QCOMPARE(log.lines(),
             (QStringList{"Debug: Extracted  \"firmware.bin\"", "Debug: Extracted  \"dfu-util\""}));

    QFile copy(Files::external_dir.path() + "/firmware.bin");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("sample resource\n"));
    // The mask 0x7077 leaves out 0x0700, the User bits, which depend on who runs the test. What
    // remains must be 0x4044, that is mode 0444.
    QCOMPARE(copy.permissions() & QFile::Permissions(0x7077),
             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

void TestWorkingFiles::extracting_twice_fails_and_logs() {
    // This first extraction comes before LogCapture, so its own log line is not among those
    // compared.
    QVERIFY(Files::extract_resources({Files::desired_FW_bin}, true));
    LogCapture log;
    // The existing firmware.bin is not overwritten and makes the result false, yet the list goes
    // on and dfu-util is still extracted.
    QVERIFY(!Files::extract_resources({Files::desired_FW_bin, Files::dfu_util_executable}, true));
    QCOMPARE(log.lines(), (QStringList{"Info: Failed to extract  \"firmware.bin\"",
                                       "Debug: Extracted  \"dfu-util\""}));
}

void TestWorkingFiles::extraction_of_missing_resource_is_strict_or_not() {
    LogCapture log;
    // The flag changes only the result: the same failure is logged both times, but counts against
    // the call only when it is true.
    QVERIFY(!Files::extract_resources({Files::desired_FW_dfu}, true));
    QVERIFY(Files::extract_resources({Files::desired_FW_dfu}, false));
    QCOMPARE(log.lines(), (QStringList{"Info: Failed to extract  \"firmware.dfu\"",
                                       "Info: Failed to extract  \"firmware.dfu\""}));
}

void TestWorkingFiles::empty_list_logs_nothing() {
    LogCapture log;
    // With nothing to extract, even the strict form succeeds.
    QVERIFY(Files::extract_resources({}, true));
    QVERIFY(log.lines().isEmpty());
}

void TestWorkingFiles::mark_file_executable_adds_execute_bits() {
    QVERIFY(Files::extract_resources({Files::dfu_util_executable}, true));
    const QString path = Files::external_dir.path() + "/dfu-util";
    // Starts from read bits alone, so the execute bits found below can only come from
    // mark_file_executable().
    QFile::setPermissions(path,
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ReadUser);
    LogCapture log;
    QVERIFY(support_misc::mark_file_executable(path));
    QCOMPARE(log.lines(), QStringList{"Debug: Changing file permissions to make it executable: \"" +
                                      path + "\""});
    // Owner, group and other bits: the mode, whoever runs the test.
    QCOMPARE(QFileInfo(path).permissions() & QFile::Permissions(0x7077),
             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                 QFile::ExeGroup | QFile::ExeOther);
}

void TestWorkingFiles::mark_missing_file_executable_warns() {
    const QString path = Files::external_dir.path() + "/absent";
    LogCapture log;
    // A missing file is reported by the result and a warning, not by an exception.
    QVERIFY(!support_misc::mark_file_executable(path));
    QCOMPARE(log.lines(),
             QStringList{"Warning: Failed to mark file (doesn't exist) as executable: \"" + path +
                         "\""});
}

void TestWorkingFiles::ensure_file_is_deleted_only_deletes_files() {
    QTemporaryDir dir;
    const QString file = dir.filePath("stale.bin");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(QDir(dir.path()).mkdir("sub"));

    // One call each for a file, a directory and a path that does not exist: the first is removed,
    // the second stays, and the third must pass without an exception.
    support_misc::ensure_file_is_deleted(file);
    support_misc::ensure_file_is_deleted(dir.filePath("sub"));
    support_misc::ensure_file_is_deleted(dir.filePath("missing"));
    QVERIFY(!QFile::exists(file));
    QVERIFY(QFileInfo(dir.filePath("sub")).isDir());
}

// The serial goes between the base name and the extension. One with a slash keeps only its plain
// characters, followed by the first 32 hex digits of the SHA-256 of the whole serial, so "../x"
// and "x" get different names.
void TestWorkingFiles::unit_files_are_named_for_their_unit_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain serial") << "206D32A3524E"
                                  << "uploaded_OTP-206D32A3524E.bin";
    // Without a serial the hyphen goes too.
    QTest::newRow("no serial") << ""
                               << "uploaded_OTP.bin";
    // Never a path: a serial cannot name a file outside the folder, nor another unit's.
    QTest::newRow("serial with a slash")
        << "../x"
        << "uploaded_OTP-x" +
               QString::fromLatin1(
                   QCryptographicHash::hash("../x", QCryptographicHash::Sha256).toHex().left(32)) +
               ".bin";
}

void TestWorkingFiles::unit_files_are_named_for_their_unit() {
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QCOMPARE(Files::unit_file_name("uploaded_OTP.bin", serial), name);
    QCOMPARE(Files::unit_working_path("uploaded_OTP.bin", serial),
             Files::external_dir.path() + "/" + name);
}

void TestWorkingFiles::remove_carriage_returns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("crlf") << "a\r\nb\r\n"
                          << "a\nb\n";
    QTest::newRow("none") << "a\nb"
                          << "a\nb";
    // The character is dropped wherever it stands, not just before a newline, and nothing takes
    // its place.
    QTest::newRow("lone cr") << "a\rb"
                             << "ab";
}

void TestWorkingFiles::remove_carriage_returns() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(support_misc::remove_carriage_returns(text, '\r'), expected);
}

void TestWorkingFiles::load_text_file_stops_at_nul() {
    QTemporaryDir dir;
    QFile f(dir.filePath("text.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The explicit length carries the data past the NUL: 11 bytes of JSON, with the accented
    // letter taking two, then the NUL and three more bytes.
    f.write(QByteArray("{\"k\": \"\xc3\xa9\"}\0tail", 15));
    f.close();
    QCOMPARE(support_misc::load_text_file(f.fileName()),
             QString::fromUtf8("{\"k\": \"\xc3\xa9\"}"));
}

void TestWorkingFiles::load_text_file_throws_for_missing_file() {
    try {
        support_misc::load_text_file("/nonexistent/settings.json");
        // Reached only if the call returns; an exception of another type than QString would not be
        // caught here.
        QFAIL("no exception");
    } catch (const QString& error) {
        QCOMPARE(error, QString("Couldn't open file: /nonexistent/settings.json"));
    }
}

QTEST_GUILESS_MAIN(TestWorkingFiles)
#include "test_working_files.moc"
