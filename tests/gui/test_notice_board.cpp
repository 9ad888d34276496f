/*
 * Replays scripted steps against a notice board and checks the text id, text, label, change signal
 * and log lines they leave behind. Steps are plain strings that apply() splits into a fact and an
 * argument and turns into calls on the board, so a data row reads as a scenario. The table-driven
 * test builds a fresh board for each row and compares the state after the last step. The other
 * tests drive a board step by step or call it directly, and read the captured log through
 * notice_lines(). Expected texts come mostly from the same settings resource the board is given,
 * so rewording a notice there leaves those checks intact.
 */
#include "log_capture.h"
#include "notice_board.h"
#include "unbreakable_hyphens.h"

#include <QLabel>
#include <QtTest>

// Qt's meta-type system must know the enum before addColumn() and QFETCH can carry it as a column
// type. The macro has to stand outside any namespace and ahead of that use.
Q_DECLARE_METATYPE(support::InstallKind)

// The notice board fed with the facts that worker and state machine report, in the order
// they report them, without a window: which notice the user is left with.
namespace {

// The leading colon makes this a path in Qt's resource system, so the settings do not depend on
// the directory the test is started from.
const char* const delivered = ":resources/settings_GUI.json";
const QString working_folder = "/tmp/upgrade_x";

// One fact per step: "<fact>" or "<fact> <argument>".
void apply(NoticeBoard& board, const QString& step) {
    // What a scan reported, as the worker names it.
    static const QMap<QString, DFU::ListingIssue> listing_issues = {
        {"several", DFU::ListingIssue::several_units},
        {"unready", DFU::ListingIssue::unready_unit},
        {"denied", DFU::ListingIssue::access_denied},
        {"busy", DFU::ListingIssue::unit_busy},
        {"lock_unusable", DFU::ListingIssue::unit_lock_unusable},
        {"list_failed", DFU::ListingIssue::list_failed},
        {"cannot_run", DFU::ListingIssue::tool_cannot_run},
        {"missing", DFU::ListingIssue::working_files_missing},
        {"tool_changed", DFU::ListingIssue::tool_not_proven},
        {"listed_none", DFU::ListingIssue::no_unit},
        {"listed_one", DFU::ListingIssue::none}};
    // Only the first space separates fact from argument. "attempt A written" gives "attempt" and
    // "A written", and a step without a space gives an empty argument, which "other" uses for a
    // product without a name.
    const QString fact = step.section(' ', 0, 0);
    const QString arg = step.section(' ', 1);
    // The scan names are looked up before the other facts, so a name in that table can never reach
    // a branch below. "busy" is a scan's report, while "fault busy" has the fact "fault" and goes
    // on to the fault branch.
    if (listing_issues.contains(fact)) {
        board.on_listing_unusable(listing_issues.value(fact));
    } else if (fact == "scanning") {
        board.on_scanning();
    } else if (fact == "selected") {
        // Each selection passes the same second argument, so two units in a row differ by the
        // first one alone.
        board.on_unit_selected(arg, "1-1");
    } else if (fact == "fault") {
        // Whose fault the failure reported next is.
        static const QMap<QString, DFU::RunFault> faults = {
            {"none", DFU::RunFault::none},
            {"unit", DFU::RunFault::unit_failed},
            {"lost", DFU::RunFault::unit_lost},
            {"busy", DFU::RunFault::interface_busy},
            {"disk_full", DFU::RunFault::disk_full},
            {"unwritable", DFU::RunFault::file_unwritable},
            {"missing", DFU::RunFault::working_files_missing}};
        // A name that is not in the table records a failure and returns from apply() only. The
        // caller's loop goes on with the next step, so further mismatches may be reported after
        // this one.
        QVERIFY2(faults.contains(arg), qPrintable(step));
        // A fault is told ahead of the failure it explains: the row puts "fault disk_full" before
        // "device_error", and the failure then picks the notice.
        board.on_run_fault(faults.value(arg));
    } else if (fact == "read") {
        board.on_unit_read();
    } else if (fact == "again") {
        // The failed read reported next is made again at the next pass.
        board.on_read_again_next_pass();
    } else if (fact == "device_error") {
        board.on_device_error();
    } else if (fact == "download") {
        board.on_download_started();
    } else if (fact == "result") {
        // The exit code of a write judged from it alone: 0 written, otherwise failed.
        DFU::WriteOutcome outcome;
        // toInt() yields 0 for a missing or unreadable number, and 0 counts as written here, so a
        // step for a failed write has to carry its code, as in "result 74".
        outcome.exit_code = arg.toInt();
        outcome.verdict =
            outcome.exit_code == 0 ? DFU::WriteVerdict::written : DFU::WriteVerdict::failed;
        // The board hears the verdict first and the changed attempt second. That attempt is built
        // afresh from the outcome and has no serial or id, unlike the one the "attempt" step
        // sends.
        board.on_write_judged(outcome);
        upgrade::Attempt attempt;
        upgrade::note_write(&attempt, outcome);
        board.on_attempt_changed(attempt);
    } else if (fact == "result_unconfirmed") {
        DFU::WriteOutcome outcome;
        // This is the code the failing rows use too. "result 74" ends on notice_writeFailed and
        // this step on notice_written, so the verdict decides and not the exit code.
        outcome.exit_code = 74;
        outcome.verdict = DFU::WriteVerdict::written_leave_unconfirmed;
        board.on_write_judged(outcome);
        upgrade::Attempt attempt;
        upgrade::note_write(&attempt, outcome);
        board.on_attempt_changed(attempt);
    } else if (fact == "attempt") {
        // The window's attempt at unit <serial> as the tracker tells it: "attempt A" (begun),
        // "attempt A written" (waits for A's return), "attempt A replaced" (another unit came
        // first).
        const QString state = arg.section(' ', 1);
        // For "attempt A" the state is empty, both conditions below fail, and the board gets an
        // attempt with neither a write nor an end noted on it.
        upgrade::Attempt attempt;
        attempt.serial = arg.section(' ', 0, 0);
        attempt.attempt_id = "attempt-" + attempt.serial;
        attempt.origin = upgrade::Origin::window;
        // A replaced unit had been written first, so "replaced" goes through this block as well.
        // Without the write, the attempt would be finished below with nothing noted as written.
        if (state == "written" || state == "replaced") {
            DFU::WriteOutcome written;
            written.verdict = DFU::WriteVerdict::written;
            upgrade::note_write(&attempt, written);
        }
        if (state == "replaced") {
            // The write is noted before the attempt is finished, in the order a real attempt would
            // go through them.
            upgrade::finish_attempt(&attempt, upgrade::Outcome::did_not_return);
        }
        board.on_attempt_changed(attempt);
    } else if (fact == "dropped") {
        board.on_command_dropped();
    } else if (fact == "upload_failed") {
        // The flag tells a failed upload (false) from a unit that stopped answering (true). In the
        // rows the first ends on notice_verifyInterrupted and the second on notice_verifyStalled.
        board.on_upload_failed(arg.toInt(), false);
    } else if (fact == "upload_stalled") {
        board.on_upload_failed(arg.toInt(), true);
    } else if (fact == "image_before_write") {
        board.on_image_not_proven_before_write("/tmp/upgrade_x/firmware.bin");
    } else if (fact == "image_before_verify") {
        board.on_image_not_proven_before_verify("/tmp/upgrade_x/firmware.bin");
    } else if (fact == "judged") {
        board.on_unit_judged();
    } else if (fact == "gone") {
        board.on_unit_gone();
    } else if (fact == "other") {
        // An empty argument stands for a product without a name and leads to
        // notice_unknownProduct, while "other J9" leads to notice_otherProduct.
        board.on_other_product(arg);
    } else if (fact == "blank") {
        board.on_blank_otp();
    } else if (fact == "verifying") {
        board.on_verifying();
    } else if (fact == "matches") {
        board.on_firmware_matches(arg);
    } else if (fact == "differs") {
        board.on_firmware_differs();
    } else if (fact == "stopped") {
        board.on_stopped();
    } else if (fact == "show_result") {
        // This is for a write whose result comes in after the stop: the board is asked to tell
        // that result in place of the waiting notice.
        board.show_stopped_after_download();
    } else if (fact == "show") {
        board.show(arg);
    } else if (fact == "standing") {
        // The standing notice of an attempt not recorded; "standing -" takes it down.
        board.set_standing(arg == "-" ? QString() : arg, {"its file may not be written"});
    } else {
        // A misspelled step fails the test here instead of being skipped, which could let a row
        // pass without having played its scenario.
        QFAIL(qPrintable("unknown step " + step));
    }
}

// Keeps order and duplicates, which the tests for "logged once" rely on: a notice logged twice
// stays in the list twice. The pattern is anchored, so a line that only mentions a notice further
// on is left out.
QStringList notice_lines(const QStringList& lines) {
    return lines.filter(QRegularExpression("^Info: Notice: "));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like another plus "_data" supplies its
// rows, so both names of such a pair must change together. The settings member is loaded without a
// language and serves as the English reference for the expected texts and log lines. Boards are
// given its address, and it lives as long as the test object, so it outlasts them.
class TestNoticeBoard : public QObject {
    Q_OBJECT

    Settings::GUI gui = Settings::make_GUI(delivered);

private slots:
    void sequences_data();
    void sequences();
    void standing_notice_is_logged_as_it_appears();
    void texts_are_filled_in();
    void access_notice_fits_the_install_data();
    void access_notice_fits_the_install();
    void fault_notice_names_the_folder_and_is_logged_once();
    void every_notice_that_appears_is_logged_once();
    void nothing_to_say_logs_nothing();
    void every_text_id_is_in_the_settings();
    void works_without_a_label();
    void label_speaks_the_language_log_stays_english_data();
    void label_speaks_the_language_log_stays_english();
};

// Each row holds the steps to play and the text id expected after the last one. Ids in between are
// not compared, so a notice that should come and go needs a row that ends at that point.
void TestNoticeBoard::sequences_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text_id"); // empty: no notice

    // Ends with the unit away and one scan begun, the moment at which a written unit is expected
    // back. The list below starts with its own "selected A", so the two joined make a complete
    // upgrade with its verification.
    const QStringList upgraded = {"selected A", "download", "result 0", "gone", "scanning"};
    const QStringList verified = {"selected A", "verifying", "matches C2"};

    QTest::newRow("nothing attached") << QStringList{"scanning", "scanning"} << "";
    QTest::newRow("unit offered for upgrade") << QStringList{"scanning", "selected A"} << "";

    QTest::newRow("read fails") << QStringList{"selected A", "device_error"} << "notice_readFailed";
    QTest::newRow("read failed, parked until unplugged")
        << QStringList{"selected A", "device_error", "scanning"} << "notice_readFailed";
    // A scan that finds nothing sends no report of its own, so it shows only when the next one
    // starts. The first "scanning" leaves the notice standing, as in the row above, and the
    // second, with nothing told in between, clears it.
    QTest::newRow("read failed, unit unplugged")
        << QStringList{"selected A", "device_error", "scanning", "scanning"} << "";
    // Without a fault told first, being listed again is enough to clear the notice. The rows below
    // with a fault of the computer need a successful read for that.
    QTest::newRow("read failed, unit listed again")
        << QStringList{"selected A", "device_error", "scanning", "selected A"} << "";

    // A read that failed through no fault of the unit's: no advice to disconnect it, and
    // the notice holds, logged once, while the worker reads the unit again pass after pass.
    QTest::newRow("read fails: claimed by another program")
        << QStringList{"selected A", "fault busy", "device_error"} << "notice_unitBusy";
    QTest::newRow("read fails: disk full")
        << QStringList{"selected A", "fault disk_full", "device_error"} << "notice_diskFull";
    QTest::newRow("read fails: file unwritable")
        << QStringList{"selected A", "fault unwritable", "device_error"} << "notice_fileUnwritable";
    QTest::newRow("read fails: the unit's own fault")
        << QStringList{"selected A", "fault unit", "device_error"} << "notice_readFailed";
    QTest::newRow("read fails: the unit left")
        << QStringList{"selected A", "fault lost", "device_error"} << "notice_readFailed";
    // The later fault replaces the earlier one, so "fault none" takes "busy" back and the failure
    // counts as the unit's again.
    QTest::newRow("read fails: the last fault told is the unit's")
        << QStringList{"selected A", "fault busy", "fault none", "device_error"}
        << "notice_readFailed";
    // The row stops right after "selected A", the step that clears a plain read failure. Here the
    // notice has to outlast it, or it would vanish and reappear on each pass.
    QTest::newRow("disk full, read again and again")
        << QStringList{"selected A",   "fault disk_full", "device_error",
                       "scanning",     "selected A",      "fault disk_full",
                       "device_error", "scanning",        "selected A"}
        << "notice_diskFull";
    // The unit's own fault in a read that is made again at the next pass (its information
    // block, after its OTP block): held, then gone once a read succeeds.
    QTest::newRow("unit's read fails again and again")
        << QStringList{"selected A",   "fault unit", "again",      "device_error",
                       "scanning",     "selected A", "fault unit", "again",
                       "device_error", "scanning",   "selected A"}
        << "notice_readFailed";
    // The difference from the row above is the last step: "read" in place of another failure. The
    // selection before it does not clear the notice, the successful read does.
    QTest::newRow("unit's read fails, then read")
        << QStringList{"selected A", "fault unit", "again", "device_error",
                       "scanning",   "selected A", "read"}
        << "";
    QTest::newRow("unit's read fails, unit unplugged")
        << QStringList{"selected A", "fault unit", "again", "device_error", "scanning", "scanning"}
        << "";
    QTest::newRow("disk full, then read")
        << QStringList{"selected A", "fault disk_full", "device_error",
                       "scanning",   "selected A",      "read"}
        << "";
    QTest::newRow("disk full, unit unplugged")
        << QStringList{"selected A", "fault disk_full", "device_error", "scanning", "scanning"}
        << "";
    // A successful read is not the only way out: the notice belongs to unit A, so selecting B
    // clears it at once.
    QTest::newRow("disk full, another unit")
        << QStringList{"selected A", "fault disk_full", "device_error", "scanning", "selected B"}
        << "";
    // The first "device_error" uses up the disk fault. The second has none told before it and so
    // falls back to notice_readFailed; a fault that lingered would blame the disk for unit B.
    QTest::newRow("a fault is told once only")
        << QStringList{"selected A", "fault disk_full", "device_error",
                       "scanning",   "selected B",      "device_error"}
        << "notice_readFailed";
    // The fault told before the result chooses the notice here. With "fault unit", as in the next
    // row, the failed write gets its usual notice.
    QTest::newRow("write fails: image deleted")
        << QStringList{"selected A", "download", "fault missing", "result 66"}
        << "notice_workingFilesMissing";
    QTest::newRow("write fails: the unit's own fault")
        << QStringList{"selected A", "download", "fault unit", "result 74"} << "notice_writeFailed";
    // A failed read-back is still followed by "differs". The reason already shown must stay,
    // because nothing was compared and a difference would be a false report.
    QTest::newRow("read-back fails: disk full")
        << QStringList{"selected A", "verifying", "fault disk_full", "upload_failed 74", "differs"}
        << "notice_diskFull";
    // A fault of the unit itself adds nothing: the notice is the one a failed upload gets with no
    // fault told.
    QTest::newRow("read-back fails: unit left")
        << QStringList{"selected A", "verifying", "fault unit", "upload_failed 74", "differs"}
        << "notice_verifyInterrupted";
    QTest::newRow("working files gone before a listing")
        << QStringList{"scanning", "missing"} << "notice_workingFilesMissing";

    QTest::newRow("several units") << QStringList{"scanning", "several"} << "notice_severalUnits";
    // Each new scan starts while the notice of the last one is still up. Clearing it at "scanning"
    // would make it flicker, so it is held until a scan ends without a report.
    QTest::newRow("several units, scan after scan")
        << QStringList{"scanning", "several", "scanning", "several", "scanning", "several"}
        << "notice_severalUnits";
    // The second scan reports nothing, which the board learns at the third "scanning", and the
    // notice goes there.
    QTest::newRow("several units, then none")
        << QStringList{"scanning", "several", "scanning", "scanning"} << "";
    // Nothing listed, or the one unit, is no report: the scan after it clears the notice.
    QTest::newRow("several units, then none reported")
        << QStringList{"scanning", "several", "scanning", "listed_none", "scanning"} << "";
    QTest::newRow("several units, then one reported")
        << QStringList{"scanning", "several", "scanning", "listed_one", "scanning"} << "";
    // A selected unit clears the notice immediately, with no further scan needed.
    QTest::newRow("several units, then one")
        << QStringList{"scanning", "several", "scanning", "selected A"} << "";
    QTest::newRow("unit not ready") << QStringList{"scanning", "unready"} << "notice_unitNotReady";
    QTest::newRow("access denied") << QStringList{"scanning", "denied"} << "notice_accessDenied";
    QTest::newRow("unit driven by another process")
        << QStringList{"scanning", "busy"} << "notice_unitBusy";
    QTest::newRow("the unit's lock cannot be opened by this user")
        << QStringList{"scanning", "lock_unusable"} << "notice_unitLockUnusable";
    QTest::newRow("unit driven by another process, then free")
        << QStringList{"scanning", "busy", "scanning", "selected A"} << "";
    QTest::newRow("the tool's dfu-util cannot start")
        << QStringList{"scanning", "cannot_run", "scanning", "cannot_run"}
        << "notice_toolCannotRun";
    QTest::newRow("listing fails")
        << QStringList{"scanning", "list_failed", "scanning", "list_failed"} << "notice_listFailed";
    QTest::newRow("listing fails, then lists none")
        << QStringList{"scanning", "list_failed", "scanning", "scanning"} << "";
    QTest::newRow("listing fails, then lists the unit")
        << QStringList{"scanning", "list_failed", "scanning", "selected A"} << "";
    QTest::newRow("access denied, rule installed and unit reconnected")
        << QStringList{"scanning", "denied", "scanning", "selected A"} << "";

    QTest::newRow("other product")
        << QStringList{"selected A", "other J9"} << "notice_otherProduct";
    // The step has no argument, so the board is given an empty product name and must pick a text
    // that does not quote one.
    QTest::newRow("product without a name")
        << QStringList{"selected A", "other"} << "notice_unknownProduct";
    QTest::newRow("other product unplugged")
        << QStringList{"selected A", "other J9", "gone", "scanning", "scanning"} << "";
    QTest::newRow("blank OTP block") << QStringList{"selected A", "blank"} << "notice_blankOtp";
    // "gone" alone takes the notice down here, with no scan after it.
    QTest::newRow("blank OTP block unplugged") << QStringList{"selected A", "blank", "gone"} << "";

    QTest::newRow("write fails") << QStringList{"selected A", "download", "result 74"}
                                 << "notice_writeFailed";
    // A failed write outlasts the unit's restart: it stays through "gone", a scan and the return
    // of the same serial. Selecting B in the next row clears it, since the result is not about
    // that unit.
    QTest::newRow("write failed, same unit read again")
        << QStringList{"selected A", "download", "result 74", "gone", "scanning", "selected A"}
        << "notice_writeFailed";
    QTest::newRow("write failed, another unit")
        << QStringList{"selected A", "download", "result 74", "gone", "scanning", "selected B"}
        << "";
    // The click starts a new attempt, so the old failure goes at "download", before the new write
    // has a result.
    QTest::newRow("write failed, clicked again")
        << QStringList{"selected A", "download", "result 74", "gone", "selected A", "download"}
        << "";

    QTest::newRow("written, unit gone") << upgraded << "notice_written";
    // The unit reset at the leave request: written all the same; its verification decides.
    const QStringList leave_unconfirmed = {"selected A", "download", "result_unconfirmed", "gone",
                                           "scanning"};
    QTest::newRow("leave not confirmed, unit gone") << leave_unconfirmed << "notice_written";
    QTest::newRow("leave not confirmed, verified")
        << leave_unconfirmed + verified << "notice_verified";
    QTest::newRow("leave not confirmed, verification differs")
        << leave_unconfirmed + QStringList{"selected A", "verifying", "differs"}
        << "notice_differs";
    // The check of the returned unit ends notice_written, and nothing takes its place until the
    // check has a result.
    QTest::newRow("written, unit back and verifying")
        << upgraded + QStringList{"selected A", "verifying"} << "";
    QTest::newRow("written and verified") << upgraded + verified << "notice_verified";
    // The two scans that clear a read failure or a listing notice leave this one alone: a finished
    // result remains readable after the unit is unplugged.
    QTest::newRow("verified, unit unplugged")
        << verified + QStringList{"gone", "scanning", "scanning"} << "notice_verified";
    QTest::newRow("verified, same unit again")
        << verified + QStringList{"gone", "scanning", "selected A"} << "notice_verified";
    QTest::newRow("verified, another unit")
        << verified + QStringList{"gone", "scanning", "selected B"} << "";
    // A result does not block a listing problem, so the report of several units replaces
    // notice_verified.
    QTest::newRow("verified, then two units")
        << verified + QStringList{"gone", "scanning", "several"} << "notice_severalUnits";

    QTest::newRow("verification differs")
        << QStringList{"selected A", "verifying", "differs"} << "notice_differs";
    // As after a failed write, a new click clears the old result.
    QTest::newRow("verification differs, clicked again")
        << QStringList{"selected A", "verifying", "differs", "download"} << "";
    // Two later steps could spoil the notice: "differs", which follows the broken read-back, and
    // "gone". It has to survive both.
    QTest::newRow("unit left during verification")
        << QStringList{"selected A", "verifying", "upload_failed 74", "differs", "gone"}
        << "notice_verifyInterrupted";
    QTest::newRow("unit stopped answering during verification, still attached")
        << QStringList{"selected A", "verifying", "upload_stalled -1", "differs"}
        << "notice_verifyStalled";
    // An interrupted check settles nothing, so a later complete one replaces its notice.
    QTest::newRow("unit left during verification, back and verified")
        << QStringList{"selected A", "verifying",  "upload_failed 74", "differs",
                       "gone",       "selected A", "verifying",        "matches C2"}
        << "notice_verified";

    // The worker refuses a working image that is not the carried one; after the click the
    // unit is read again and offered the install, which the notice outlasts.
    QTest::newRow("image changed before the write")
        << QStringList{"selected A", "image_before_write", "gone", "scanning", "selected A"}
        << "notice_imageChangedBeforeWrite";
    QTest::newRow("image changed before the verification: no difference told")
        << QStringList{"selected A", "verifying", "image_before_verify", "differs"}
        << "notice_imageChangedBeforeVerify";
    // The difference is held back for the one verification whose image was refused. After the
    // second "verifying" a "differs" counts again and is told.
    QTest::newRow("image changed before the verification, a later one differs")
        << QStringList{"selected A", "verifying",  "image_before_verify", "differs",
                       "gone",       "selected A", "verifying",           "differs"}
        << "notice_differs";
    QTest::newRow("tool changed, scan after scan")
        << QStringList{"scanning", "tool_changed", "scanning", "tool_changed"}
        << "notice_toolChanged";

    // The notice outlasts the first unit selected after the drop, even though that is B and not A.
    // The row below goes on to C, and there it is cleared.
    QTest::newRow("unit changed before the download")
        << QStringList{"selected A", "dropped", "gone", "scanning", "selected B"}
        << "notice_nothingWritten";
    QTest::newRow("unit changed before the download, then yet another")
        << QStringList{"selected A", "dropped", "gone",     "scanning",
                       "selected B", "gone",    "scanning", "selected C"}
        << "";

    // Written, and another unit attached before the written one came back to be verified:
    // told once the new unit is judged, when the status line names it. The tracker hears of
    // the new unit first (it ends the attempt, then begins the next) or, where the facts
    // arrive the other way round, the board does; either way it is told once.
    const QStringList written_away = {"selected A",        "attempt A", "download", "result 0",
                                      "attempt A written", "gone",      "scanning"};
    // This is the order in which the tracker speaks first: A's attempt ends, B's begins, and only
    // then does the board hear that B is selected.
    const QStringList replacing = {"attempt A replaced", "attempt B", "selected B"};
    const QStringList replaced = written_away + replacing + QStringList{"read", "judged"};
    QTest::newRow("written unit replaced") << replaced << "notice_writtenReplaced";
    // The replacement is known at this point but not told: the line is empty until B has been read
    // and judged.
    QTest::newRow("written unit replaced, the new unit not read yet")
        << written_away + replacing << "";
    QTest::newRow("written unit replaced, board told first")
        << written_away +
               QStringList{"selected B", "attempt A replaced", "attempt B", "read", "judged"}
        << "notice_writtenReplaced";
    // A failure to read B is shown at once and takes the line while the replacement is still
    // untold.
    QTest::newRow("written unit replaced, the new unit's read fails")
        << written_away + replacing + QStringList{"device_error"} << "notice_readFailed";
    // The failed read does not use up the pending notice. Once B is read and judged on the next
    // pass, the replacement is told after all.
    QTest::newRow("written unit replaced, the new unit read after a failed read")
        << written_away + replacing +
               QStringList{"again", "device_error", "scanning", "selected B", "read", "judged"}
        << "notice_writtenReplaced";
    QTest::newRow("written unit replaced, told once")
        << replaced + QStringList{"judged"} << "notice_writtenReplaced";
    // Judging B can turn up something about B itself, and that newer notice replaces the one about
    // A.
    QTest::newRow("written unit replaced by another product")
        << replaced + QStringList{"other J9"} << "notice_otherProduct";
    QTest::newRow("written unit replaced, the other unit unplugged")
        << replaced + QStringList{"gone", "scanning", "scanning"} << "";
    // When A comes back alone there is no replacement left to tell, so judging it must not bring
    // the notice up again.
    QTest::newRow("written unit replaced, then back alone")
        << replaced + QStringList{"gone", "scanning", "attempt A", "selected A", "read", "judged"}
        << "";
    // The notice was told for B and is spent. C is also a different unit from A, yet judging C
    // leaves the line empty.
    QTest::newRow("written unit replaced, board told first, then yet another unit")
        << written_away +
               QStringList{"selected B", "attempt A replaced", "attempt B", "read",       "judged",
                           "gone",       "scanning",           "attempt C", "selected C", "read",
                           "judged"}
        << "";
    // The stop looks at the result behind the notice: A was written and never checked, so the text
    // is the one for a stop after a write.
    QTest::newRow("written unit replaced, then stopped")
        << replaced + QStringList{"stopped"} << "notice_stoppedAfterWrite";
    QTest::newRow("written unit back by itself")
        << written_away + QStringList{"selected A", "verifying", "matches C2"} << "notice_verified";

    QTest::newRow("stopped") << QStringList{"selected A", "stopped"} << "notice_stopped";

    // A standing notice (the record does not keep the attempts) fills an empty line only:
    // the upgrade's own notices take its place, and it returns when they go.
    const QString standing = "standing notice_notRecorded";
    QTest::newRow("standing, on an empty line")
        << QStringList{"scanning", standing} << "notice_notRecorded";
    // Selecting a unit clears many notices but not a standing one, which belongs to no unit.
    QTest::newRow("standing, a unit offered")
        << QStringList{standing, "selected A"} << "notice_notRecorded";
    QTest::newRow("standing, hidden by a result")
        << QStringList{standing, "selected A", "download", "result 74"} << "notice_writeFailed";
    QTest::newRow("standing, hidden by a listing")
        << QStringList{standing, "scanning", "several"} << "notice_severalUnits";
    // The listing notice goes at the last "scanning", as in the row without a standing notice, and
    // the standing one fills the line it leaves.
    QTest::newRow("standing, back when the listing goes")
        << QStringList{standing, "scanning", "several", "scanning", "scanning"}
        << "notice_notRecorded";
    QTest::newRow("standing, back when another unit comes")
        << (QStringList{standing} + verified + QStringList{"selected B"}) << "notice_notRecorded";
    // Setting it does not interrupt the notice on show. It waits behind and appears once that one
    // is cleared, as the next row plays out.
    QTest::newRow("standing, set while a notice shows")
        << QStringList{"selected A", "device_error", standing} << "notice_readFailed";
    QTest::newRow("standing, set while a notice shows, which goes")
        << QStringList{"selected A", "device_error", standing, "scanning", "scanning"}
        << "notice_notRecorded";
    // The stop is stronger than a standing notice, which does not come back behind it.
    QTest::newRow("standing, stopped") << QStringList{standing, "stopped"} << "notice_stopped";
    QTest::newRow("standing, taken down") << QStringList{standing, "standing -"} << "";
    // A listing problem is no result of the upgrade, so the stop has nothing to refer to and uses
    // its plain text.
    QTest::newRow("stopped after a notice that is no result")
        << QStringList{"scanning", "several", "stopped"} << "notice_stopped";
    // A result whose advice needs the running tool is told as what came before the stop.
    QTest::newRow("written, then stopped")
        << upgraded + QStringList{"stopped"} << "notice_stoppedAfterWrite";
    QTest::newRow("write failed, then stopped")
        << QStringList{"selected A", "download", "result 74", "stopped"}
        << "notice_stoppedAfterWriteFailed";
    QTest::newRow("verification differs, then stopped")
        << QStringList{"selected A", "verifying", "differs", "stopped"}
        << "notice_stoppedAfterDiffers";
    // The check broke off, so the stop may claim neither a match nor a difference. The stalled
    // check in the next row ends on the same text.
    QTest::newRow("unit left during verification, then stopped")
        << QStringList{"selected A", "verifying", "upload_failed 74", "differs", "stopped"}
        << "notice_stoppedUnchecked";
    QTest::newRow("unit stopped answering during verification, then stopped")
        << QStringList{"selected A", "verifying", "upload_stalled -1", "differs", "stopped"}
        << "notice_stoppedUnchecked";
    // The line is empty when the stop comes, because "verifying" cleared notice_written. The board
    // must still remember the write, as its check never finished.
    QTest::newRow("written, stopped while it was being checked")
        << upgraded + QStringList{"selected A", "verifying", "stopped"}
        << "notice_stoppedAfterWrite";
    // This result has no stop text of its own, so the general one is used, which quotes the notice
    // that stood before.
    QTest::newRow("nothing written, then stopped")
        << QStringList{"selected A", "dropped", "stopped"} << "notice_stoppedAfterResult";
    QTest::newRow("verified, then stopped")
        << verified + QStringList{"stopped"} << "notice_stoppedAfterResult";
    QTest::newRow("verified, unit unplugged, then stopped")
        << verified + QStringList{"gone", "scanning", "stopped"} << "notice_stoppedAfterResult";
    // Selecting B dropped the result of A, so nothing is left for the stop to quote and the plain
    // text is shown.
    QTest::newRow("verified, another unit, then stopped")
        << verified + QStringList{"selected B", "stopped"} << "notice_stopped";
    // Each of the four late facts would change the line of a running board. After the stop none of
    // them may replace its notice.
    QTest::newRow("stopped, facts still queued")
        << QStringList{"selected A", "stopped", "other J9", "gone", "selected B", "several"}
        << "notice_stopped";
    QTest::newRow("shown by the frame")
        << QStringList{"selected A", "download", "show notice_waitingForWrite"}
        << "notice_waitingForWrite";
    // A notice shown directly still gets through after the stop, unlike the reported facts of the
    // row above.
    QTest::newRow("shown by the frame after the stop")
        << QStringList{"stopped", "show notice_waitingForWrite"} << "notice_waitingForWrite";
    // The result comes in after the stop and is kept. "show_result" then turns it into the stop
    // text for a failed write, replacing the waiting notice.
    QTest::newRow("waited-for write failed after the stop")
        << QStringList{"selected A", "download",   "stopped", "show notice_waitingForWrite",
                       "result 74",  "show_result"}
        << "notice_stoppedAfterWriteFailed";
    QTest::newRow("waited-for write, leave not confirmed, after the stop")
        << QStringList{"selected A",         "download",   "stopped", "show notice_waitingForWrite",
                       "result_unconfirmed", "show_result"}
        << "notice_stoppedAfterWrite";
    QTest::newRow("waited-for write ended after the stop")
        << QStringList{"selected A", "download",   "stopped", "show notice_waitingForWrite",
                       "result 0",   "show_result"}
        << "notice_stoppedAfterWrite";
}

// The label is declared before the board that is given its address, so it is destroyed after it. A
// board per row keeps results and faults of one scenario out of the next.
void TestNoticeBoard::sequences() {
    QFETCH(QStringList, steps);
    QFETCH(QString, text_id);
    QLabel label;
    NoticeBoard board(&gui, &label, "Kal-40");
    board.set_working_folder(working_folder);
    for (const QString& step : steps) {
        apply(board, step);
    }
    QCOMPARE(board.text_id(), text_id);
    // The label shows the hyphens of commands as non-breaking ones; the text stays as typed.
    QCOMPARE(label.text(), with_unbreakable_hyphens(board.text()));
    // Text and id must be empty together, so an id that resolves to no text fails, and so does a
    // text left over after its notice was cleared.
    QCOMPARE(board.text().isEmpty(), text_id.isEmpty());
}

// The standing notice is one notice while it stands: a new unit does not log or tell it again,
// its return after another notice does, in English.
void TestNoticeBoard::standing_notice_is_logged_as_it_appears() {
    LogCapture messages;
    NoticeBoard board(&gui, nullptr, "Kal-40");
    // The two argument lists differ, "x" in the first and the English phrase in the last, so the
    // expected line proves that the log is filled from the last one.
    board.set_standing("notice_notRecorded", {"x"}, {"its file may not be written"});
    apply(board, "selected A");
    apply(board, "selected B");
    const QString line =
        "Info: Notice: " + gui.text("notice_notRecorded").arg("its file may not be written");
    // Two units were selected since the notice was set, yet it is in the log once.
    QCOMPARE(notice_lines(messages.lines()), QStringList{line});
    // The read failure hides the standing notice and unit C clears the failure, so the standing
    // one appears a second time. That makes three lines: standing, failure, standing.
    apply(board, "device_error");
    apply(board, "selected C");
    QCOMPARE(notice_lines(messages.lines()),
             (QStringList{line, "Info: Notice: " + gui.text("notice_readFailed"), line}));
}

void TestNoticeBoard::access_notice_fits_the_install_data() {
    QTest::addColumn<support::InstallKind>("install");
    QTest::addColumn<QString>("text_id");
    // The flag is compared for both kinds, so the script has to be named for a source tree and has
    // to be absent for a package.
    QTest::addColumn<bool>("names_the_script");
    QTest::newRow("package") << support::InstallKind::packaged << "notice_accessDeniedPackaged"
                             << false;
    QTest::newRow("source tree") << support::InstallKind::source_tree << "notice_accessDenied"
                                 << true;
}

// A packaged user has the udev rule already: the script of the source folder is no advice
// for them, and a build from the source tree has nothing else.
void TestNoticeBoard::access_notice_fits_the_install() {
    QFETCH(support::InstallKind, install);
    QFETCH(QString, text_id);
    QFETCH(bool, names_the_script);
    NoticeBoard board(&gui, nullptr, "Kal-40");
    board.set_install_kind(install);
    apply(board, "scanning");
    apply(board, "denied");
    QCOMPARE(board.text_id(), text_id);
    QCOMPARE(board.text().contains("sudo scripts/udev-rule.sh install"), names_the_script);
    // Both texts have to mention the rule, so neither kind of install is left without the cause.
    QVERIFY2(board.text().contains("udev rule"), qPrintable(board.text()));
}

void TestNoticeBoard::texts_are_filled_in() {
    NoticeBoard board(&gui, nullptr, "Kal-40");
    board.on_other_product("J9");
    // The sentence is written out here instead of being taken from the settings, which also proves
    // the order of the arguments: the attached product first, the supported one second.
    QCOMPARE(board.text(), QString("This unit is a J9. This tool upgrades Kal-40 units only."));
    // dfu-util's exit code is the log's, not the user's.
    apply(board, "result 74");
    QCOMPARE(board.text(), gui.text("notice_writeFailed"));
    QVERIFY2(!board.text().contains("74"), qPrintable(board.text()));
    // A refused dfu-util names the folder of the working copies, not the temporary folder.
    board.set_working_folder(working_folder);
    // The two folders are set to different paths, so a text that named the wrong one would fail
    // the comparison below.
    board.set_temporary_folder("/mnt/small");
    apply(board, "tool_changed");
    QCOMPARE(board.text(), gui.text("notice_toolChanged").arg(working_folder));
    board.on_firmware_matches("C2");
    // The trailing space makes sure the version ends after "C2", which a longer version beginning
    // the same way would not pass.
    QVERIFY2(board.text().startsWith("Verified: the unit runs firmware C2 "),
             qPrintable(board.text()));
    // The stop names the result it ends on.
    const QString verified = board.text();
    // The text was copied beforehand because the stop replaces it, and the comparison needs the
    // earlier one as the quoted part.
    board.on_stopped();
    QCOMPARE(board.text(), gui.text("notice_stoppedAfterResult").arg(verified));
    QVERIFY2(board.text().startsWith("Stopped. ") && board.text().endsWith(verified),
             qPrintable(board.text()));
}

// The computer's faults name the temporary folder, and a fault that holds while the unit is
// read again and again is one notice.
void TestNoticeBoard::fault_notice_names_the_folder_and_is_logged_once() {
    LogCapture messages;
    NoticeBoard board(&gui, nullptr, "Kal-40");
    board.set_temporary_folder("/mnt/small");
    // Three passes report the same failure three times, while the log check at the end allows a
    // single line.
    for (int pass = 0; pass < 3; ++pass) {
        // The braces hold plain string literals, and each one is converted to a temporary QString
        // that lives for one round of the loop.
        for (const QString& step : {"scanning", "selected A", "fault disk_full", "device_error"}) {
            apply(board, step);
        }
    }
    QCOMPARE(board.text(), gui.text("notice_diskFull").arg("/mnt/small"));
    QVERIFY(board.text().contains("TMPDIR"));
    QCOMPARE(notice_lines(messages.lines()),
             QStringList({"Info: Notice: " + gui.text("notice_diskFull").arg("/mnt/small")}));
}

void TestNoticeBoard::every_notice_that_appears_is_logged_once() {
    LogCapture messages;
    QLabel label;
    NoticeBoard board(&gui, &label, "Kal-40");
    // The spy has to be connected before the first step, as it counts only signals emitted from
    // then on.
    QSignalSpy changes(&board, &NoticeBoard::changed);
    // "several" is reported twice in a row but is one appearance. The failed write stays up
    // through "gone" and "selected A", so neither step adds a line or a change.
    for (const QString& step :
         {"scanning", "several", "scanning", "several", "scanning", "selected A", "download",
          "result 74", "gone", "selected A", "download", "result 0"}) {
        apply(board, step);
    }
    QCOMPARE(notice_lines(messages.lines()),
             QStringList({"Info: Notice: " + gui.text("notice_severalUnits"),
                          "Info: Notice: " + gui.text("notice_writeFailed"),
                          "Info: Notice: " + gui.text("notice_written")}));
    // Appeared, cleared by the unit, appeared, cleared by the click, appeared.
    QCOMPARE(changes.size(), 5);
    // The second emission is the one where unit A clears the listing notice; its argument is
    // empty, so listeners hear of a cleared line as well.
    QCOMPARE(changes.at(1).at(0).toString(), QString());
}

void TestNoticeBoard::nothing_to_say_logs_nothing() {
    LogCapture messages;
    QLabel label;
    NoticeBoard board(&gui, &label, "Kal-40");
    for (const QString& step :
         {"scanning", "scanning", "selected A", "gone", "scanning", "selected A", "download"}) {
        apply(board, step);
    }
    QCOMPARE(notice_lines(messages.lines()), QStringList());
    // Stricter than the check above it: not only notices but lines of any kind must be absent
    // after an uneventful start.
    QCOMPARE(messages.lines(), QStringList());
    QCOMPARE(label.text(), QString());
}

// One board goes through all the steps, and each must leave some text on the line. The order
// matters: "differs" stands before the failed uploads, because after one of them the difference
// would be held back and its text never loaded.
void TestNoticeBoard::every_text_id_is_in_the_settings() {
    LogCapture messages; // a missing id would log its warning
    QLabel label;
    NoticeBoard board(&gui, &label, "Kal-40");
    for (const QString& step : {"device_error",
                                "several",
                                "unready",
                                "denied",
                                "busy",
                                "lock_unusable",
                                "list_failed",
                                "cannot_run",
                                "other J9",
                                "other",
                                "blank",
                                "result 74",
                                "result 0",
                                "differs",
                                "upload_failed 74",
                                "upload_stalled -1",
                                "dropped",
                                "matches C2",
                                "missing",
                                "fault disk_full",
                                "device_error",
                                "fault unwritable",
                                "device_error",
                                "show notice_waitingForWrite",
                                "stopped"}) {
        apply(board, step);
        QVERIFY2(!board.text().isEmpty(), qPrintable(step));
        // A percent sign left in the text would be a placeholder that got no argument.
        QVERIFY2(!board.text().contains('%'), qPrintable(board.text()));
    }
    QCOMPARE(messages.lines().filter(QRegularExpression("^Warning: ")), QStringList());
    // There are 25 steps, and the two "fault" steps show nothing by themselves, which leaves 23
    // notices. A step added above that brings up a new notice raises this number.
    QCOMPARE(notice_lines(messages.lines()).size(), 23);
}

// The label is optional: with a null pointer the board must still keep its id, write to the log
// and clear the notice when the unit goes.
void TestNoticeBoard::works_without_a_label() {
    LogCapture messages;
    NoticeBoard board(&gui, nullptr, "Kal-40");
    board.on_blank_otp();
    QCOMPARE(board.text_id(), QString("notice_blankOtp"));
    QCOMPARE(notice_lines(messages.lines()),
             QStringList({"Info: Notice: " + gui.text("notice_blankOtp")}));
    board.on_unit_gone();
    QCOMPARE(board.text_id(), QString());
}

void TestNoticeBoard::label_speaks_the_language_log_stays_english_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

// The settings are a local declared before the board, which is given their address, so they
// outlast it. The board gets these translated settings alone, yet its log lines must match the
// English texts of the test's own settings.
void TestNoticeBoard::label_speaks_the_language_log_stays_english() {
    QFETCH(QString, language);
    const Settings::GUI translated = Settings::make_GUI(delivered, language);
    LogCapture messages;
    QLabel label;
    NoticeBoard board(&translated, &label, "Kal-40");
    board.on_other_product("J9");
    QCOMPARE(board.text(), translated.text("notice_otherProduct").arg("J9", "Kal-40"));
    QCOMPARE(label.accessibleName(), board.text());
    // Without this check, a language that silently fell back to English would pass the comparison
    // above, since both sides would be the same English text.
    QVERIFY(board.text() != gui.text("notice_otherProduct").arg("J9", "Kal-40"));
    apply(board, "result 74");
    board.on_stopped();
    // The stop tells the result in the label's language, and in English in the log.
    QCOMPARE(board.text(), translated.text("notice_stoppedAfterWriteFailed"));
    QVERIFY(board.text() != gui.text("notice_stoppedAfterWriteFailed"));
    QCOMPARE(label.accessibleName(), board.text());
    // Three notices appeared and each was logged once, in English, the failed write included,
    // although the stop replaced it on the label right after.
    QCOMPARE(notice_lines(messages.lines()),
             QStringList({"Info: Notice: " + gui.text("notice_otherProduct").arg("J9", "Kal-40"),
                          "Info: Notice: " + gui.text("notice_writeFailed"),
                          "Info: Notice: " + gui.text("notice_stoppedAfterWriteFailed")}));
    // A quoted result is quoted in the label's language too.
    NoticeBoard quoting(&translated, &label, "Kal-40");
    // A second board is needed because the first one is stopped and takes no further facts.
    quoting.on_firmware_matches("C2");
    quoting.on_stopped();
    // The inner text is filled with the version first and then put into the outer one, so both the
    // stop and the result it quotes must be in the label's language.
    QCOMPARE(quoting.text(), translated.text("notice_stoppedAfterResult")
                                 .arg(translated.text("notice_verified").arg("C2")));
}

// With widgets in use this main function creates the QApplication that a QLabel needs. The class
// is declared in a source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestNoticeBoard)
#include "test_notice_board.moc"
