// What the record remembers of a unit changes its verdict: one rule, here, for both front
// ends.

#include "unit_memory.h"
#include "unit_verdict.h"

#include <QtTest>

using upgrade::Attempt;
using upgrade::Outcome;

namespace {

// An attempt as the record gives it back: its outcome, and whether a write ran.
Attempt attempt(Outcome outcome, bool wrote) {
    Attempt a;
    a.outcome = outcome;
    // Without a write, a.write keeps its default; that field is how the record tells a stopped or
    // failed attempt that touched the flash from one that did not.
    if (wrote) {
        a.write = DFU::WriteVerdict::written_leave_unconfirmed;
    }
    return a;
}

// A readable unit whose OTP record and device type agree on the product, so that only the revision
// varies between callers.
DFU::DeviceInfo kal40_running(const QString& revision) {
    DFU::DeviceInfo info;
    info.valid = true;
    info.OTP_info.valid = true;
    info.OTP_info.product.type = Device::MORV;
    info.device_type = Device::MORV;
    info.FW_revision = revision;
    return info;
}

} // namespace

// QTest keeps column values in QVariant, which needs the vector declared as a metatype. The macro
// has to stand at global scope, outside the unnamed namespace, and before the first use.
Q_DECLARE_METATYPE(std::vector<Attempt>)

class TestUnitMemory : public QObject {
    Q_OBJECT
private slots:
    // Newest first; the newest attempt that decided something about the flash counts.
    void newest_deciding_attempt_counts_data() {
        QTest::addColumn<std::vector<Attempt>>("history");
        QTest::addColumn<bool>("unverified");
        QTest::newRow("nothing recorded") << std::vector<Attempt>{} << false;
        QTest::newRow("verified") << std::vector<Attempt>{attempt(Outcome::verified, true)}
                                  << false;
        // Outcomes such as interrupted and write_failed leave the flash in doubt by themselves,
        // even with no write verdict recorded.
        QTest::newRow("killed midway")
            << std::vector<Attempt>{attempt(Outcome::interrupted, false)} << true;
        QTest::newRow("write failed")
            << std::vector<Attempt>{attempt(Outcome::write_failed, false)} << true;
        QTest::newRow("did not return")
            << std::vector<Attempt>{attempt(Outcome::did_not_return, true)} << true;
        QTest::newRow("read back other bytes")
            << std::vector<Attempt>{attempt(Outcome::differs, false)} << true;
        // For stopped and read_failed the write verdict decides: with one the flash is in doubt,
        // without one the attempt is passed over, as the longer histories below show.
        QTest::newRow("stopped after the write")
            << std::vector<Attempt>{attempt(Outcome::stopped, true)} << true;
        QTest::newRow("read failed after the write")
            << std::vector<Attempt>{attempt(Outcome::read_failed, true)} << true;
        // Attempts that neither wrote nor compared are passed over, whichever way.
        QTest::newRow("busy and refused after a failed write")
            << std::vector<Attempt>{attempt(Outcome::busy, false), attempt(Outcome::refused, false),
                                    attempt(Outcome::stopped, false),
                                    attempt(Outcome::write_failed, false)}
            << true;
        // The first two attempts decide nothing, then current settles the matter as false, so the
        // older write_failed is never considered.
        QTest::newRow("a failed read after a verified one")
            << std::vector<Attempt>{attempt(Outcome::read_failed, false),
                                    attempt(Outcome::none, false), attempt(Outcome::current, false),
                                    attempt(Outcome::write_failed, false)}
            << false;
        // A newer verified attempt outweighs the failure before it.
        QTest::newRow("verified after a failed write")
            << std::vector<Attempt>{attempt(Outcome::verified, true),
                                    attempt(Outcome::write_failed, false)}
            << false;
    }

    void newest_deciding_attempt_counts() {
        QFETCH(std::vector<Attempt>, history);
        QFETCH(bool, unverified);
        QCOMPARE(upgrade::memory_of_attempts(history).last_write_unverified, unverified);
    }

    // Only a unit that reports the image's revision changes its verdict; what could not be
    // written before cannot be now.
    void memory_turns_current_into_needs_upgrade() {
        DFU::DesiredFirmware desired;
        desired.type = Device::MORV;
        desired.revision = "C2";
        // The same memory is given to three of the four judgments below, so their differences come
        // from the unit alone.
        const upgrade::UnitMemory unverified{true};

        // The unit reports C2 and C2 is wanted, which alone would be current; the unverified write
        // turns it into needs_upgrade and leaves writing and verifying allowed.
        const upgrade::UnitJudgment half_written =
            upgrade::judge_unit(kal40_running("C2"), desired, unverified);
        QCOMPARE(half_written.verdict, upgrade::UnitVerdict::needs_upgrade);
        QVERIFY(half_written.last_write_unverified);
        QVERIFY(half_written.may_write && half_written.may_verify && half_written.of_desired);

        // The same unit with an empty memory, to show that the memory made the difference.
        QCOMPARE(upgrade::judge_unit(kal40_running("C2"), desired, upgrade::UnitMemory{}).verdict,
                 upgrade::UnitVerdict::current);
        // C1 against C2 needs the upgrade anyway, so last_write_unverified stays false in the
        // judgment although the memory has it set: there it marks the reason for the verdict, not
        // merely what was remembered.
        const upgrade::UnitJudgment older =
            upgrade::judge_unit(kal40_running("C1"), desired, unverified);
        QCOMPARE(older.verdict, upgrade::UnitVerdict::needs_upgrade);
        QVERIFY(!older.last_write_unverified);

        // The revision still matches, but both product fields now name another type. That verdict
        // comes first, and the memory cannot turn it into needs_upgrade.
        DFU::DeviceInfo other = kal40_running("C2");
        other.OTP_info.product.type = Device::NESK;
        other.device_type = Device::NESK;
        QCOMPARE(upgrade::judge_unit(other, desired, unverified).verdict,
                 upgrade::UnitVerdict::other_product);
    }
};

QTEST_GUILESS_MAIN(TestUnitMemory)
#include "test_unit_memory.moc"
