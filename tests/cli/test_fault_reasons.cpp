// The command line's words for the dfu layer's listing issues and run faults: the reasons that
// --json names and the exit statuses that scripts rely on (the manual page lists them).

#include "fault_reasons.h"

#include <QtTest>

using cli::ErrorReason;

// exit_status_data() keeps ErrorReason values in a test column, and Qt Test can only store and
// fetch types that Qt's meta-type system knows.
Q_DECLARE_METATYPE(ErrorReason)

class TestFaultReasons : public QObject {
    Q_OBJECT
private slots:
    // One issue can give two reasons: no_unit is told as "no_unit" when no serial was asked for
    // and as "unit_not_found" when one was, both with status 2. The serial_given column carries
    // that difference.
    void listing_issue_data() {
        QTest::addColumn<DFU::ListingIssue>("issue");
        QTest::addColumn<bool>("serial_given");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("exit_status");
        QTest::addColumn<bool>("names_folder");

        using Issue = DFU::ListingIssue;
        QTest::newRow("nothing listed") << Issue::no_unit << false << "no_unit" << 2 << false;
        QTest::newRow("the given serial is not listed")
            << Issue::no_unit << true << "unit_not_found" << 2 << false;
        QTest::newRow("several units")
            << Issue::several_units << false << "several_units" << 2 << false;
        // A given serial alters the reason for no_unit, but not here: two matches stay
        // "several_units", with or without a serial.
        QTest::newRow("the given serial on two ports")
            << Issue::several_units << true << "several_units" << 2 << false;
        QTest::newRow("unit not ready")
            << Issue::unready_unit << false << "unready_unit" << 2 << false;
        QTest::newRow("driven by another process")
            << Issue::unit_busy << true << "unit_busy" << 2 << false;
        QTest::newRow("access denied")
            << Issue::access_denied << false << "access_denied" << 6 << false;
        QTest::newRow("listing failed")
            << Issue::list_failed << false << "read_failed" << 5 << false;
        // Shares "read_failed" and status 5 with list_failed above, so a script that sees only the
        // reason cannot tell the two apart.
        QTest::newRow("dfu-util cannot start")
            << Issue::tool_cannot_run << true << "read_failed" << 5 << false;
        // The one listing issue in this table whose message has to name the temporary folder.
        QTest::newRow("working files gone")
            << Issue::working_files_missing << false << "working_files_missing" << 5 << true;
        QTest::newRow("dfu-util not the carried one")
            << Issue::tool_not_proven << false << "tool_not_proven" << 5 << false;
    }

    void listing_issue() {
        QFETCH(DFU::ListingIssue, issue);
        QFETCH(bool, serial_given);
        QFETCH(QString, reason);
        QFETCH(int, exit_status);
        QFETCH(bool, names_folder);
        const ErrorReason given = cli::reason_for(issue, serial_given);
        QCOMPARE(cli::reason_name(given), reason);
        QCOMPARE(int(cli::exit_status_for(given)), exit_status);
        QCOMPARE(cli::names_temporary_folder(given), names_folder);
    }

    // reason empty: the unit's own fault, told by the reason of the step that failed, whose
    // exit status is then not the fault's to give.
    void run_fault_data() {
        QTest::addColumn<DFU::RunFault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("exit_status");
        QTest::addColumn<bool>("names_folder");

        using Fault = DFU::RunFault;
        // With an empty reason the 0 and the false are only fillers: run_fault() compares them
        // only when a reason was given.
        QTest::newRow("did not fail") << Fault::none << "" << 0 << false;
        QTest::newRow("the unit failed") << Fault::unit_failed << "" << 0 << false;
        QTest::newRow("the unit left") << Fault::unit_lost << "" << 0 << false;
        // Gives the same name and status as the listing's unit_busy, so scripts handle a busy unit
        // in one way whether it shows while listing or during the run.
        QTest::newRow("claimed by another program")
            << Fault::interface_busy << "unit_busy" << 2 << false;
        // The three faults from here on concern the computer's own files, and each expects the
        // temporary folder to be named.
        QTest::newRow("disk full") << Fault::disk_full << "disk_full" << 5 << true;
        QTest::newRow("file unwritable")
            << Fault::file_unwritable << "file_unwritable" << 5 << true;
        QTest::newRow("working files gone")
            << Fault::working_files_missing << "working_files_missing" << 5 << true;
    }

    void run_fault() {
        QFETCH(DFU::RunFault, fault);
        QFETCH(QString, reason);
        QFETCH(int, exit_status);
        QFETCH(bool, names_folder);
        const std::optional<ErrorReason> given = cli::computers_or_other_programs_reason(fault);
        // Compared before the block below, which is skipped without a reason. Otherwise a fault
        // that lost its reason would pass unnoticed, as would a unit's own fault that gained one.
        QCOMPARE(given.has_value(), !reason.isEmpty());
        if (given) {
            QCOMPARE(cli::reason_name(*given), reason);
            QCOMPARE(int(cli::exit_status_for(*given)), exit_status);
            QCOMPARE(cli::names_temporary_folder(*given), names_folder);
        }
    }

    // The reasons that the sequence gives of its own.
    void exit_status_data() {
        // The column holds the enum itself, not its name, so these rows check the statuses and
        // leave the spelling of the names alone.
        QTest::addColumn<ErrorReason>("reason");
        QTest::addColumn<int>("exit_status");

        QTest::newRow("write_failed") << ErrorReason::write_failed << 5;
        QTest::newRow("verify_read_failed") << ErrorReason::verify_read_failed << 5;
        QTest::newRow("image_not_proven") << ErrorReason::image_not_proven << 5;
        QTest::newRow("setup_failed") << ErrorReason::setup_failed << 5;
        QTest::newRow("other_product") << ErrorReason::other_product << 3;
        QTest::newRow("blank_otp") << ErrorReason::blank_otp << 3;
        QTest::newRow("no_product_record") << ErrorReason::no_product_record << 3;
        QTest::newRow("unit_changed") << ErrorReason::unit_changed << 2;
        QTest::newRow("unit_did_not_return") << ErrorReason::unit_did_not_return << 7;
        // The signal's number is added to it.
        QTest::newRow("interrupted") << ErrorReason::interrupted << 128;
    }

    // The value for interrupted is a base: with SIGINT, whose number is 2, the sum is 128 + 2 =
    // 130.
    void exit_status() {
        QFETCH(ErrorReason, reason);
        QFETCH(int, exit_status);
        QCOMPARE(int(cli::exit_status_for(reason)), exit_status);
        // Holds for every row above: none of these reasons may send people to the temporary
        // folder.
        QVERIFY(!cli::names_temporary_folder(reason));
    }
};

QTEST_MAIN(TestFaultReasons)
#include "test_fault_reasons.moc"
