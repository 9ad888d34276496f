/*
 * Checks the rules that turn a unit's reading into a verdict and into permission to write and to
 * verify. Hand-built readings are judged against one desired firmware, MORV at C2, once as a
 * standard build and once as a service build, with no device involved. Failed reads and locked
 * units go through judge_failed_read and judge_locked_unit, which take no reading. The last test
 * pins the text that verdict_name gives for the verdicts.
 */
#include "unit_verdict.h"

#include <QtTest>

using upgrade::UnitVerdict;

// Qt Test keeps column values in QVariant, so addColumn and QFETCH compile for these two types
// only once they are declared, at global scope.
Q_DECLARE_METATYPE(UnitVerdict)
Q_DECLARE_METATYPE(DFU::DeviceInfo)

namespace {

DFU::DesiredFirmware desired_C2() {
    DFU::DesiredFirmware desired;
    desired.type = Device::MORV;
    desired.revision = "C2";
    return desired;
}

// Puts the type in both the OTP record and device_type, so no row can make the two disagree. A
// valid reading with neither blank nor record set is a block that was read but holds nothing
// usable.
DFU::DeviceInfo read_unit(bool valid, bool blank, bool record, Device::Type type,
                          const QString& revision) {
    DFU::DeviceInfo info;
    info.valid = valid;
    info.OTP_info.blank = blank;
    info.OTP_info.valid = record;
    info.OTP_info.product.type = type;
    info.device_type = type;
    info.FW_revision = revision;
    return info;
}

} // namespace

class TestUnitVerdict : public QObject {
    Q_OBJECT
private slots:
    // may_write_service: the same unit in a service build; every other rule is the same there.
    void unit_is_judged_data() {
        QTest::addColumn<DFU::DeviceInfo>("info");
        QTest::addColumn<UnitVerdict>("verdict");
        QTest::addColumn<bool>("may_write");
        QTest::addColumn<bool>("may_write_service");

        QTest::newRow("desired product, older revision")
            << read_unit(true, false, true, Device::MORV, "C1") << UnitVerdict::needs_upgrade
            << true << true;
        // A null revision is simply unequal to C2, so a unit of the right product without known
        // firmware is still upgraded.
        QTest::newRow("desired product, no firmware of its own")
            << read_unit(true, false, true, Device::MORV, QString()) << UnitVerdict::needs_upgrade
            << true << true;
        // Writing stays permitted although nothing is older: the judgment sees the revision, not
        // the flash contents, which may still differ.
        QTest::newRow("desired product and revision")
            << read_unit(true, false, true, Device::MORV, "C2") << UnitVerdict::current << true
            << true;
        QTest::newRow("revision compared exactly")
            << read_unit(true, false, true, Device::MORV, "c2") << UnitVerdict::needs_upgrade
            << true << true;
        QTest::newRow("another product with the same revision")
            << read_unit(true, false, true, Device::NESK, "C2") << UnitVerdict::other_product
            << false << false;
        // Blank blocks are where the two builds part: the service build may write such a unit, the
        // standard build may not.
        QTest::newRow("blank OTP block") << read_unit(true, true, false, Device::invalid, QString())
                                         << UnitVerdict::blank_otp << false << true;
        // Blank wins over whatever else the record says, as the window's first guard does.
        QTest::newRow("blank OTP block with the desired revision")
            << read_unit(true, true, false, Device::MORV, "C2") << UnitVerdict::blank_otp << false
            << true;
        QTest::newRow("OTP block without a usable record")
            << read_unit(true, false, false, Device::invalid, QString())
            << UnitVerdict::no_product_record << false << false;
        QTest::newRow("OTP block not read")
            << read_unit(false, false, false, Device::invalid, QString()) << UnitVerdict::unread
            << false << false;
    }

    void unit_is_judged() {
        QFETCH(DFU::DeviceInfo, info);
        QFETCH(UnitVerdict, verdict);
        QFETCH(bool, may_write);
        QFETCH(bool, may_write_service);
        const upgrade::UnitJudgment standard = upgrade::judge_unit(info, desired_C2(), false);
        const upgrade::UnitJudgment service = upgrade::judge_unit(info, desired_C2(), true);
        QCOMPARE(standard.verdict, verdict);
        QCOMPARE(service.verdict, verdict);
        QCOMPARE(standard.may_write, may_write);
        QCOMPARE(service.may_write, may_write_service);
        // Whatever may be written may be compared afterwards, and nothing else.
        QCOMPARE(standard.may_verify, standard.may_write);
        QCOMPARE(service.may_verify, service.may_write);
        // True for exactly the two verdicts that need a matching product; the other product, blank
        // and unreadable rows must give false.
        QCOMPARE(standard.of_desired,
                 verdict == UnitVerdict::needs_upgrade || verdict == UnitVerdict::current);
    }

    void failed_reads_and_held_locks_are_busy_or_unread_data() {
        QTest::addColumn<DFU::RunFault>("fault");
        QTest::addColumn<UnitVerdict>("verdict");
        // Of the four faults listed, a claimed interface alone means that somebody else is using
        // the unit. The others leave it unread, even the full disk, which is the computer's
        // trouble.
        QTest::newRow("claimed by another program")
            << DFU::RunFault::interface_busy << UnitVerdict::busy;
        QTest::newRow("stalled") << DFU::RunFault::unit_failed << UnitVerdict::unread;
        QTest::newRow("left the bus") << DFU::RunFault::unit_lost << UnitVerdict::unread;
        QTest::newRow("disk full") << DFU::RunFault::disk_full << UnitVerdict::unread;
    }

    void failed_reads_and_held_locks_are_busy_or_unread() {
        QFETCH(DFU::RunFault, fault);
        QFETCH(UnitVerdict, verdict);
        const upgrade::UnitJudgment judged = upgrade::judge_failed_read(fault);
        QCOMPARE(judged.verdict, verdict);
        QVERIFY(!judged.may_write && !judged.may_verify);
        QCOMPARE(upgrade::judge_locked_unit().verdict, UnitVerdict::busy);
        QVERIFY(!upgrade::judge_locked_unit().may_write);
    }

    // The command line's JSON names, which scripts read.
    void verdict_names_are_the_published_ones() {
        // Seven verdicts give six names: no_product_record and unread share one, so a script
        // cannot tell them apart by name.
        const QList<QPair<UnitVerdict, QString>> names{
            {UnitVerdict::needs_upgrade, "needs_upgrade"},
            {UnitVerdict::current, "current"},
            {UnitVerdict::other_product, "other_product"},
            {UnitVerdict::blank_otp, "blank_otp"},
            {UnitVerdict::no_product_record, "unreadable"},
            {UnitVerdict::unread, "unreadable"},
            {UnitVerdict::busy, "busy"}};
        for (const auto& [verdict, name] : names) {
            QCOMPARE(upgrade::verdict_name(verdict), name);
        }
    }
};

QTEST_GUILESS_MAIN(TestUnitVerdict)
#include "test_unit_verdict.moc"
