/*
 * Judges made-up unit records against one desired product and revision, and checks whether each
 * verdict permits an upgrade. Every data row builds a record with read_unit. The test function
 * passes it to judge_unit, compares the verdict, then asks may_be_upgraded and verdict_name about
 * that same verdict. No unit is touched and no GUI is needed.
 */
#include "unit_verdict.h"

#include <QtTest>

using cli::UnitVerdict;

// Qt Test keeps row values as QVariant, so both types must be known to the meta-type system before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(UnitVerdict)
Q_DECLARE_METATYPE(DFU::DeviceInfo)

namespace {

const cli::DesiredFirmware desired{Device::MORV, "C2"};

// The type goes into both the OTP product and device_type, so the two never disagree in these
// rows.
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
    void unit_is_judged_data() {
        QTest::addColumn<DFU::DeviceInfo>("info");
        QTest::addColumn<UnitVerdict>("verdict");
        QTest::addColumn<bool>("may_be_upgraded");

        QTest::newRow("desired product, older revision")
            << read_unit(true, false, true, Device::MORV, "C1") << UnitVerdict::needs_upgrade
            << true;
        QTest::newRow("desired product, no firmware of its own")
            << read_unit(true, false, true, Device::MORV, QString()) << UnitVerdict::needs_upgrade
            << true;
        // A unit that is already current may still be upgraded; only the last four rows forbid it.
        QTest::newRow("desired product and revision")
            << read_unit(true, false, true, Device::MORV, "C2") << UnitVerdict::current << true;
        // Case counts: "c2" is not "C2", so the unit is not taken as current.
        QTest::newRow("revision compared exactly")
            << read_unit(true, false, true, Device::MORV, "c2") << UnitVerdict::needs_upgrade
            << true;
        // The product decides before the revision: an equal "C2" does not help a NESK unit when
        // MORV is desired.
        QTest::newRow("another product with the same revision")
            << read_unit(true, false, true, Device::NESK, "C2") << UnitVerdict::other_product
            << false;
        QTest::newRow("blank OTP block") << read_unit(true, true, false, Device::invalid, QString())
                                         << UnitVerdict::blank_otp << false;
        QTest::newRow("OTP block without a usable record")
            << read_unit(true, false, false, Device::invalid, QString()) << UnitVerdict::unreadable
            << false;
        QTest::newRow("OTP block not read")
            << read_unit(false, false, false, Device::invalid, QString()) << UnitVerdict::unreadable
            << false;
    }

    void unit_is_judged() {
        QFETCH(DFU::DeviceInfo, info);
        QFETCH(UnitVerdict, verdict);
        QFETCH(bool, may_be_upgraded);
        QCOMPARE(cli::judge_unit(info, desired), verdict);
        QCOMPARE(cli::may_be_upgraded(verdict), may_be_upgraded);
        QVERIFY(!cli::verdict_name(verdict).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUnitVerdict)
#include "test_unit_verdict.moc"
