/*
 * Checks what the JSON reporter and the plain reporter make of events, in memory and without
 * running the program. An event is a kind with a JSON object of facts, built by hand in each test.
 * It goes either to report(), which writes to a stream, or to functions such as line() and text(),
 * which return the words. Written output is caught in a MemoryStream, one for each of standard
 * output and standard error where the plain reporter is tested. Where a test has a partner ending
 * in _data, that one fills the rows and Qt Test runs the test once for each.
 */
#include "json_reporter.h"
#include "plain_reporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

using cli::Event;
using cli::EventKind;

namespace {

// A stream that collects what is written to it.
class MemoryStream {
public:
    // open_memstream keeps the addresses of buffer and size and updates both as the stream is
    // flushed or closed. The object must therefore not be copied or moved. The call stands in the
    // body because by then both members have their starting values of null and 0.
    MemoryStream() { stream = open_memstream(&buffer, &size); }
    // The order matters: closing still writes to the buffer and may move it, so it is freed only
    // afterwards. Freeing is the caller's duty with open_memstream, and free() accepts null if the
    // stream never opened.
    ~MemoryStream() {
        if (stream) {
            std::fclose(stream);
        }
        std::free(buffer);
    }
    QByteArray text() {
        // Until a flush, buffer and size need not show what was written last.
        std::fflush(stream);
        // The QByteArray is a copy, so it stays valid when later writes move the buffer. The
        // stream is not emptied: each call returns everything since the start.
        return QByteArray(buffer, int(size));
    }
    // Public for the reporters to write to, but closed by the destructor here. The tests declare
    // the MemoryStream before the reporter, so it is destroyed after it.
    std::FILE* stream = nullptr;

private:
    char* buffer = nullptr;
    size_t size = 0;
};

Event progress(const QString& phase, int percent) {
    return {EventKind::progress, {{"phase", phase}, {"percent", percent}}};
}

} // namespace

class TestReporters : public QObject {
    Q_OBJECT
private slots:
    void json_line_starts_with_the_event() {
        // The stderr text holds a quotation mark and a newline, the two characters that would
        // break a line of JSON if they were written as they are.
        const Event event{EventKind::error,
                          {{"reason", "write_failed"}, {"exit_code", 74}, {"stderr", "a\"b\n"}}};
        const QDateTime time(QDate(2026, 12, 19), QTime(6, 46, 0, 123), Qt::UTC);
        const QByteArray line = cli::JsonReporter::line(event, time);
        // The event and the time must come first, in this order, so that a reader can see them at
        // the start of each line. The order of the other facts is left open here.
        QVERIFY2(line.startsWith("{\"event\":\"error\",\"time\":\"2026-12-19T06:46:00.123Z\","),
                 line.constData());
        // The newline within stderr has to be escaped, or one event would be spread over two
        // lines. Parsing the line below shows that the text comes back whole.
        QVERIFY(!line.contains('\n'));
        const QJsonObject parsed = QJsonDocument::fromJson(line).object();
        QCOMPARE(parsed["event"].toString(), QString("error"));
        QCOMPARE(parsed["exit_code"].toInt(), 74);
        QCOMPARE(parsed["stderr"].toString(), QString("a\"b\n"));
        // A local time is written in UTC.
        QCOMPARE(cli::JsonReporter::line(
                     {EventKind::finished, {}},
                     QDateTime(QDate(2026, 12, 19), QTime(7, 46, 0, 5), Qt::OffsetFromUTC, 3600)),
                 QByteArray("{\"event\":\"finished\",\"time\":\"2026-12-19T06:46:00.005Z\"}"));
    }

    void json_reporter_writes_one_line_per_event() {
        MemoryStream out;
        cli::JsonReporter reporter(out.stream);
        // Taken just before the reports, as after is just behind them: the reporter stamps the
        // events itself, so the test can only say between which moments the stamps must lie.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        reporter.report(progress("writing", 40));
        reporter.report({EventKind::finished, {{"exit_status", 0}}});
        const QDateTime after = QDateTime::currentDateTimeUtc();
        // The time stamps are the moments of the reports; the rest is fixed.
        const QRegularExpression stamp(
            "\"time\":\"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z)\"");
        QString text = QString::fromUtf8(out.text());
        QRegularExpressionMatchIterator stamps = stamp.globalMatch(text);
        int count = 0;
        while (stamps.hasNext()) {
            const QDateTime time =
                QDateTime::fromString(stamps.next().captured(1), Qt::ISODateWithMs);
            // One millisecond of leeway on each side allows for rounding.
            QVERIFY(time.isValid() && time >= before.addMSecs(-1) && time <= after.addMSecs(1));
            ++count;
        }
        // Needed because the loop checks nothing when no stamp matches: a changed time format
        // would otherwise pass it in silence.
        QCOMPARE(count, 2);
        // With the stamps replaced by a fixed letter the whole output can be compared, including
        // the newline after each event. QJsonObject keeps its keys sorted, which is why percent
        // comes before phase although progress() names phase first.
        text.replace(stamp, "\"time\":\"T\"");
        QCOMPARE(
            text,
            QString("{\"event\":\"progress\",\"time\":\"T\",\"percent\":40,\"phase\":"
                    "\"writing\"}\n{\"event\":\"finished\",\"time\":\"T\",\"exit_status\":0}\n"));
    }

    void progress_bar_data() {
        // The bar is 30 characters wide, so 50 percent fills 30 * 50 / 100 = 15 of them. The
        // number is padded to three places, which keeps the line equally long from 0% to 100%; a
        // redraw then covers the old line fully.
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("bar");
        QTest::newRow("start") << "erasing" << 0
                               << "Erasing  [                              ]   0%";
        QTest::newRow("half") << "writing" << 50
                              << "Writing  [###############               ]  50%";
        QTest::newRow("end") << "reading" << 100
                             << "Reading  [##############################] 100%";
        // A percentage above 100 is shown as 100, with a full bar: without the limit, 130 would
        // draw 39 marks into 30 places.
        QTest::newRow("beyond the end")
            << "writing" << 130 << "Writing  [##############################] 100%";
    }

    void progress_bar() {
        QFETCH(QString, phase);
        QFETCH(int, percent);
        QFETCH(QString, bar);
        QCOMPARE(cli::PlainReporter::progress_bar({{"phase", phase}, {"percent", percent}}), bar);
    }

    void terminal_redraws_the_bar_and_ends_it_before_a_line() {
        MemoryStream out;
        MemoryStream err;
        // The last argument says that the output is a terminal, which is what turns the bar on.
        cli::PlainReporter reporter(out.stream, err.stream, true);
        reporter.report(progress("erasing", 100));
        // A new phase must begin on a line of its own, leaving the finished bar of the erasing
        // phase on the screen.
        reporter.report(progress("writing", 50));
        reporter.report(progress("writing", 100));
        reporter.report({EventKind::written, {}});
        const QList<QByteArray> parts = out.text().split('\n');
        // Three newlines make four parts: the erasing bar, the writing bar, the message, and an
        // empty part after the last newline.
        QCOMPARE(parts.size(), 4);
        QVERIFY(parts[0].startsWith("\rErasing  ["));
        QVERIFY(parts[1].startsWith("\rWriting  [") && parts[1].contains("\rWriting  ["));
        // Two carriage returns in one line: the bars for 50 and 100 percent were both drawn there,
        // the second over the first.
        QCOMPARE(parts[1].count('\r'), 2);
        QCOMPARE(parts[2], QByteArray("Firmware written."));
        // The bar and the message belong on standard output, and standard error stays free for
        // errors.
        QVERIFY(err.text().isEmpty());
    }

    void no_terminal_no_bar() {
        MemoryStream out;
        MemoryStream err;
        cli::PlainReporter reporter(out.stream, err.stream, false);
        // Must leave no trace, not even an empty line or a carriage return: the comparison below
        // covers the whole output, as a log file or a pipe would receive it.
        reporter.report(progress("writing", 50));
        reporter.report({EventKind::written, {}});
        QCOMPARE(out.text(), QByteArray("Firmware written.\n"));
    }

    void waiting_names_the_bootloader_steps_on_a_terminal_data() {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << true;
        QTest::newRow("pipe") << false;
    }

    void waiting_names_the_bootloader_steps_on_a_terminal() {
        QFETCH(bool, terminal);
        // The streams may be null because the test only calls text(), which returns the words and
        // leaves the writing to report().
        const cli::PlainReporter reporter(nullptr, nullptr, terminal);
        const QString text =
            reporter.text({EventKind::waiting, {{"serial", "AB12"}, {"seconds", 300}}});
        // The last sentence is expected in both rows; only the steps before it depend on the
        // terminal.
        QVERIFY(text.endsWith("Waiting up to 300 s for unit AB12 to return."));
        // Compared with terminal rather than just verified, so the row for a pipe also checks that
        // the steps are left out.
        QCOMPARE(text.contains("3. Press left \"MODEL\" button while connecting power cable"),
                 terminal);
    }

    void error_carries_what_dfu_util_said() {
        MemoryStream out;
        MemoryStream err;
        cli::PlainReporter reporter(out.stream, err.stream, false);
        reporter.report({EventKind::error,
                         {{"reason", "write_failed"},
                          {"serial", "AB12"},
                          {"exit_code", 74},
                          {"stderr", "dfu-util: Error during download\nLost device\n"}}});
        QVERIFY(out.text().isEmpty());
        // Each line of the tool's output is indented and carries its name once: "Error during
        // download" already had the prefix and does not get a second one, while "Lost device" had
        // none and receives it.
        QCOMPARE(QString::fromLocal8Bit(err.text()),
                 QString("velanto-upgrade-cli: writing unit AB12 failed; repeat the upgrade "
                         "(dfu-util exit code 74)\n"
                         "  dfu-util: Error during download\n"
                         "  dfu-util: Lost device\n"));
    }

    void error_says_what_happened_and_what_to_do_data() {
        QTest::addColumn<QJsonObject>("facts");
        QTest::addColumn<QString>("text"); // the whole first line
        // The start_error fact selects this text. The exit code of -1 is not shown, since a
        // program that never started has none.
        QTest::newRow("tool cannot start")
            << QJsonObject{{"reason", "read_failed"},
                           {"step", "list"},
                           {"exit_code", -1},
                           {"start_error", "Permission denied"}}
            << "velanto-upgrade-cli: dfu-util cannot start from the tool's temporary folder "
               "(Permission denied); the folder may not allow programs to run. Set TMPDIR to "
               "a folder that does, e.g. TMPDIR=$HOME/.cache velanto-upgrade-cli ...";
        // Same reason and step as above, but without start_error: the tool ran and failed, so the
        // advice differs and its exit code is added at the end.
        QTest::newRow("listing failed")
            << QJsonObject{{"reason", "read_failed"}, {"step", "list"}, {"exit_code", 74}}
            << "velanto-upgrade-cli: dfu-util could not list the USB devices; reconnect the "
               "unit and try again (--verbose shows dfu-util's commands) (dfu-util exit code 74)";
        // An exit code of 0 is not mentioned: the tool did its work, and the unit is simply not
        // there.
        QTest::newRow("serial not attached")
            << QJsonObject{{"reason", "unit_not_found"},
                           {"serial", "DEADBEEF0000"},
                           {"exit_code", 0}}
            << "velanto-upgrade-cli: no unit with serial DEADBEEF0000 is attached";
        // The serials arrive as a JSON array and are joined with a comma and a space, ready to be
        // copied after --serial.
        QTest::newRow("several units")
            << QJsonObject{{"reason", "several_units"},
                           {"exit_code", 0},
                           {"serials", QJsonArray{"206D32A3524E", "3A7F21B04C19"}}}
            << "velanto-upgrade-cli: several units are attached (serials 206D32A3524E, "
               "3A7F21B04C19); name one with --serial";
    }

    void error_says_what_happened_and_what_to_do() {
        QFETCH(QJsonObject, facts);
        QFETCH(QString, text);
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        QCOMPARE(reporter.text({EventKind::error, facts}), text);
    }

    // What people read about a write: the leave that the unit did not confirm, the failure with
    // the point it reached, and the second write of a unit that verification found differing.
    void write_texts_data() {
        // The kind travels as an int because EventKind is not declared as a meta-type here;
        // write_texts() turns it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("facts");
        QTest::addColumn<QString>("text");
        QTest::newRow("written") << int(EventKind::written)
                                 << QJsonObject{{"serial", "AB12"},
                                                {"exit_code", 0},
                                                {"leave_confirmed", true}}
                                 << "Firmware written.";
        // Exit code 74 does not make this an error: the event is still written, and
        // leave_confirmed being false explains where the code came from. The row above, with the
        // leave confirmed, says nothing of it.
        QTest::newRow("written, leave not confirmed")
            << int(EventKind::written)
            << QJsonObject{{"serial", "AB12"}, {"exit_code", 74}, {"leave_confirmed", false}}
            << "Firmware written. dfu-util's exit code 74 comes from the leave request alone, "
               "which the unit did not confirm as it restarted; the verification decides.";
        QTest::newRow("failed midway")
            << int(EventKind::error)
            << QJsonObject{{"reason", "write_failed"},
                           {"serial", "AB12"},
                           {"exit_code", 74},
                           {"phase", "writing"},
                           {"percent", 36}}
            << "velanto-upgrade-cli: writing unit AB12 failed while writing at 36%; repeat the "
               "upgrade (dfu-util exit code 74)";
        // The phase "none" means that no point was reached, so the text leaves out "while ... at
        // 0%", unlike the row above with its 36%.
        QTest::newRow("failed before any progress")
            << int(EventKind::error)
            << QJsonObject{{"reason", "write_failed"},
                           {"serial", "AB12"},
                           {"exit_code", 74},
                           {"phase", "none"},
                           {"percent", 0}}
            << "velanto-upgrade-cli: writing unit AB12 failed; repeat the upgrade (dfu-util exit "
               "code 74)";
        // The fact is in milliseconds and the text in seconds: 30000 becomes 30 s. Here the exit
        // code of -1 is shown, unlike for a tool that could not start.
        QTest::newRow("read-back that stopped moving")
            << int(EventKind::error)
            << QJsonObject{{"reason", "verify_read_failed"},
                           {"serial", "AB12"},
                           {"exit_code", -1},
                           {"no_progress_ms", 30000}}
            << "velanto-upgrade-cli: reading back the flash of unit AB12 failed: dfu-util made no "
               "progress for 30 s and was stopped (dfu-util exit code -1)";
        // The revision alone would suggest that nothing is left to do, so the text says why the
        // unit is written again.
        QTest::newRow("rewrite")
            << int(EventKind::rewrite)
            << QJsonObject{{"serial", "AB12"}, {"desired_revision", "C2"}, {"reason", "differs"}}
            << "Unit AB12 reports firmware C2 but its flash differs (a write cut short leaves it "
               "so): writing it once more.";
    }

    void write_texts() {
        QFETCH(int, kind);
        QFETCH(QJsonObject, facts);
        QFETCH(QString, text);
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        QCOMPARE(reporter.text({EventKind(kind), facts}), text);
    }

    // Who holds a busy unit, as its lock tells: named when known, the old words when not.
    void busy_unit_names_its_holder_data() {
        QTest::addColumn<QJsonObject>("facts");
        QTest::addColumn<QString>("text");
        const QJsonObject busy{{"reason", "unit_busy"}, {"serial", "AB12"}};
        // Adds a row's own facts to a copy of the common ones, so busy stays as it is for the next
        // row. A key that is already there would be replaced.
        const auto with = [&](const QJsonObject& more) {
            QJsonObject facts = busy;
            for (auto it = more.begin(); it != more.end(); ++it) {
                facts.insert(it.key(), it.value());
            }
            return facts;
        };
        QTest::newRow("the window")
            << with({{"holder_pid", 1234}, {"holder", "window"}})
            << "velanto-upgrade-cli: unit AB12 is in use by the upgrade tool's window (process "
               "1234); wait until it has finished";
        QTest::newRow("another command line")
            << with({{"holder_pid", 1234}, {"holder", "cli"}})
            << "velanto-upgrade-cli: unit AB12 is in use by another velanto-upgrade-cli (process "
               "1234); wait until it has finished";
        // A bench has its own words, although it is run by the same program as the row above.
        QTest::newRow("a bench") << with({{"holder_pid", 77}, {"holder", "bench"}})
                                 << "velanto-upgrade-cli: unit AB12 is in use by a "
                                    "velanto-upgrade-cli bench (process 77); wait until it has "
                                    "finished";
        // The process is known but not what it is, so it is called another program and its number
        // still helps to find it.
        QTest::newRow("a process that noted nothing")
            << with({{"holder_pid", 1234}})
            << "velanto-upgrade-cli: unit AB12 is in use by another program (process 1234); wait "
               "until it has finished";
        // Another program claimed the USB interface: no lock, no process id.
        QTest::newRow("the interface claimed") << with({{"exit_code", 74}})
                                               << "velanto-upgrade-cli: unit AB12 is in use by "
                                                  "another program (another upgrade, say); wait "
                                                  "until it has finished (dfu-util exit code 74)";
    }

    void busy_unit_names_its_holder() {
        QFETCH(QJsonObject, facts);
        QFETCH(QString, text);
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        QCOMPARE(reporter.text({EventKind::error, facts}), text);
    }

    // The run's last words for a unit it left unverified or half written: the exact command,
    // on standard error beside the error; nothing for a run that needs none.
    void next_step_follows_the_error_data() {
        // The events are of the kind finished and carry the commands ready made; the reporter only
        // has to print the one that next_step asks for.
        QTest::addColumn<QJsonObject>("facts");
        QTest::addColumn<QString>("text");
        // The status 130 is 128 plus 2, an interruption by SIGINT. The write itself was done, so
        // the advice is to verify, not to write again.
        QTest::newRow("written, not verified")
            << QJsonObject{{"exit_status", 130},
                           {"serial", "AB12"},
                           {"next_step", "verify"},
                           {"verify_command", "velanto-upgrade-cli verify --serial AB12"}}
            << "The firmware was written to unit AB12 but not verified. Verify it with:\n"
               "  velanto-upgrade-cli verify --serial AB12\n";
        // A unit lost while being written has to be brought back to its bootloader by hand, so the
        // steps come before the command.
        QTest::newRow("lost during the write")
            << QJsonObject{{"exit_status", 5},
                           {"serial", "AB12"},
                           {"next_step", "bootloader_then_upgrade"},
                           {"upgrade_command", "velanto-upgrade-cli upgrade --serial AB12"}}
            << "Repeat the bootloader steps:\n"
               "  1. Disconnect power cable\n"
               "  2. Wait for 2 minutes\n"
               "  3. Press left \"MODEL\" button while connecting power cable\n"
               "  4. Connect USB cable\n"
               "then run the upgrade again:\n"
               "  velanto-upgrade-cli upgrade --serial AB12\n";
        // There is a next_step here, yet nothing is printed: the text for write_failed already
        // says to repeat the upgrade.
        QTest::newRow("write failed: the error says to repeat it")
            << QJsonObject{{"exit_status", 5},
                           {"serial", "AB12"},
                           {"next_step", "upgrade"},
                           {"upgrade_command", "velanto-upgrade-cli upgrade --serial AB12"}}
            << "";
        QTest::newRow("verified") << QJsonObject{{"exit_status", 0}, {"serial", "AB12"}} << "";
    }

    void next_step_follows_the_error() {
        QFETCH(QJsonObject, facts);
        QFETCH(QString, text);
        MemoryStream out;
        MemoryStream err;
        cli::PlainReporter reporter(out.stream, err.stream, false);
        reporter.report({EventKind::finished, facts});
        // The advice must not mix with the output that scripts may read, in the rows with no
        // advice as well.
        QVERIFY(out.text().isEmpty());
        QCOMPARE(QString::fromLocal8Bit(err.text()), text);
    }

    // A unit lost midway: said as such, without dfu-util's warning of the raw image's missing
    // suffix, which it prints for every write and which is no cause of anything.
    void lost_unit_is_told_without_the_suffix_warning() {
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        // The reason is the plain write_failed; it is the fault "unit_lost" that changes the first
        // line. The advice to repeat the upgrade is missing from it, as a lost unit needs the
        // bootloader steps first, which the finished event gives.
        const QString text = reporter.text(
            {EventKind::error,
             {{"reason", "write_failed"},
              {"serial", "AB12"},
              {"exit_code", 74},
              {"phase", "writing"},
              {"percent", 44},
              {"fault", "unit_lost"},
              {"stderr", "dfu-util: Invalid DFU suffix signature\ndfu-util: A valid DFU suffix "
                         "will be required in a future dfu-util release\ndfu-util: "
                         "Error during download\nLost device\n"}}});
        // Of the four lines in stderr the two about the suffix are dropped and the two that tell
        // of the failure stay. There is no newline at the end, since text() returns the words
        // alone and report() adds it.
        QCOMPARE(text, QString("velanto-upgrade-cli: unit AB12 was lost during the write, at 44%; "
                               "its firmware is not complete (dfu-util exit code 74)\n"
                               "  dfu-util: Error during download\n"
                               "  dfu-util: Lost device"));
    }

    // What a unit is called where the reading lacks something: never the table's "N/A".
    void reading_names_what_the_unit_is_data() {
        QTest::addColumn<QJsonObject>("facts");
        QTest::addColumn<QString>("text");
        // firmware_revision is null, so the C1 in the text comes from flash_revision. The blank
        // OTP block, not the "N/A" name, leads to "Unit without product information".
        QTest::newRow("blank OTP block, firmware readable")
            << QJsonObject{{"serial", "AB12"},       {"product_name", "N/A"},
                           {"otp_blank", true},      {"firmware_revision", QJsonValue()},
                           {"flash_revision", "C1"}, {"verdict", "blank_otp"}}
            << "Unit without product information, firmware C1: cannot be upgraded here: blank "
               "OTP block";
        // With both revisions null there is nothing to name, and the text says so instead of
        // leaving a gap.
        QTest::newRow("blank OTP block, erased flash")
            << QJsonObject{{"serial", "AB12"},
                           {"product_name", "N/A"},
                           {"otp_blank", true},
                           {"firmware_revision", QJsonValue()},
                           {"flash_revision", QJsonValue()},
                           {"verdict", "blank_otp"}}
            << "Unit without product information, no readable firmware: cannot be upgraded "
               "here: blank OTP block";
        // Here the OTP block is not blank but its record cannot be used, so the unit is an unknown
        // product. The verdict "unreadable" has no longer wording and is shown as it is.
        QTest::newRow("record unusable")
            << QJsonObject{{"serial", "AB12"},
                           {"product_name", "N/A"},
                           {"otp_blank", false},
                           {"firmware_revision", QJsonValue()},
                           {"verdict", "unreadable"}}
            << "unknown product, no firmware of its own: cannot be upgraded here: unreadable";
        // Both revisions are C2, which alone would read as a contradiction. The words in brackets
        // explain why the upgrade is still needed.
        QTest::newRow("last write not verified")
            << QJsonObject{{"serial", "AB12"},           {"product_name", "Kal-40"},
                           {"firmware_revision", "C2"},  {"desired_revision", "C2"},
                           {"verdict", "needs_upgrade"}, {"last_write_unverified", true}}
            << "Kal-40, firmware C2: needs the upgrade to C2 (its last write was not verified)";
    }

    void reading_names_what_the_unit_is() {
        QFETCH(QJsonObject, facts);
        QFETCH(QString, text);
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        QCOMPARE(reporter.text({EventKind::unit_read, facts}), text);
    }

    void every_error_reason_has_its_text() {
        const cli::PlainReporter reporter(nullptr, nullptr, false);
        // Walks the enum by number, so it relies on no_unit being the first reason, interrupted
        // the last, and no gaps between them. A reason added after interrupted would not be
        // reached.
        for (int reason = int(cli::ErrorReason::no_unit);
             reason <= int(cli::ErrorReason::interrupted); ++reason) {
            const QString name = cli::reason_name(cli::ErrorReason(reason));
            QVERIFY(!name.isEmpty());
            // Only the reason is given, so this also shows that each text can be made when the
            // serial, the exit code and the other facts are absent.
            const QString text = reporter.text({EventKind::error, {{"reason", name}}});
            // A reason without a text of its own would show its bare name.
            QVERIFY2(text != "velanto-upgrade-cli: " + name, qPrintable(name));
        }
    }
};

// No window is opened, so the test can run where there is no display.
QTEST_GUILESS_MAIN(TestReporters)
#include "test_reporters.moc"
