/*
 * Checks how a unit's earlier upgrades are judged and found, and when the record may block a new
 * one. One helper turns a verified sample into an attempt of the wanted outcome, with or without
 * its write, and feeds both the outcome table and the lookup. The lookup test sends its attempts
 * through begin and finish on a store in a temporary folder, then asks that same open store. The
 * permission test needs no file, since two flags decide it.
 */
#include "last_upgrade.h"
#include "record_samples.h"
#include "record_settings.h"
#include "store.h"
#include "upgrade_permission.h"

#include <QTemporaryDir>
#include <QtTest>

using upgrade::Attempt;
using upgrade::Outcome;

// QTest columns hold their values by metatype, so the enum is declared at global scope before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(upgrade::Outcome)

// A unit's last upgrade as the front ends tell it, read from a real record file; and the rule
// that a required record which cannot be written forbids the upgrade.
class TestRecordLastUpgrade : public QObject {
    Q_OBJECT

    const QDateTime day = QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC);

    // An attempt at serial that ended this way, a write made or not.
    Attempt ended(const QString& serial, Outcome outcome, bool written, int minutes) const {
        // Minutes count from 09:00 UTC on the fixed day, so 30 gives 09:30 and a larger number
        // makes a newer attempt.
        Attempt a = record_samples::verified_attempt(serial, day.addSecs(60 * minutes));
        a.outcome = outcome;
        if (!written) {
            // The sample comes with a write and a revision read afterwards; both go together, or
            // the attempt would claim a result of a write it never made.
            a.write.reset();
            a.revision_after.clear();
        }
        return a;
    }

private slots:
    void what_counts_as_an_upgrade_data() {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("counts");
        QTest::newRow("verified") << Outcome::verified << true << true;
        QTest::newRow("write failed") << Outcome::write_failed << true << true;
        QTest::newRow("written, differs") << Outcome::differs << true << true;
        QTest::newRow("written, did not return") << Outcome::did_not_return << true << true;
        QTest::newRow("written, stopped") << Outcome::stopped << true << true;
        // The one row that counts without a write: an interrupted attempt cannot show that the
        // unit was left alone.
        QTest::newRow("interrupted, nothing known written")
            << Outcome::interrupted << false << true;
        QTest::newRow("current, only checked") << Outcome::current << false << false;
        QTest::newRow("left before the write") << Outcome::unit_left << false << false;
        QTest::newRow("refused") << Outcome::refused << false << false;
        QTest::newRow("busy") << Outcome::busy << false << false;
        // A write alone is not enough: with no outcome yet, the attempt is not counted.
        QTest::newRow("still running") << Outcome::none << true << false;
    }
    void what_counts_as_an_upgrade() {
        QFETCH(Outcome, outcome);
        QFETCH(bool, written);
        QFETCH(bool, counts);
        QCOMPARE(record::is_upgrade(ended("A1", outcome, written, 0)), counts);
    }

    // The newest upgrade of that serial, past later attempts that wrote nothing, past another
    // unit's, past the attempt excluded; none for a serial the record does not know.
    void the_last_upgrade_is_read_by_serial() {
        QTemporaryDir dir;
        const QString path = dir.filePath("service-record.sqlite");
        record::Store store;
        QVERIFY(store.open(path).writable());
        const Attempt old_upgrade = ended("A1", Outcome::verified, true, 0);
        const Attempt failed = ended("A1", Outcome::write_failed, true, 10);
        const Attempt seen = ended("A1", Outcome::unit_left, false, 20);
        // By time the newest A1 attempt is the one at minute 20, which wrote nothing, and the
        // newest of all is B2's at 30. The expected answer is therefore the failed write at minute
        // 10.
        const Attempt other = ended("B2", Outcome::verified, true, 30);
        for (const Attempt& a : {old_upgrade, failed, seen, other}) {
            QVERIFY(store.begin(a, record_samples::bench_context("Bench 3")));
            QVERIFY(store.finish(a));
        }
        const auto last = record::last_upgrade(store, "A1");
        QVERIFY(last);
        QCOMPARE(last->attempt.attempt_id, failed.attempt_id);
        QCOMPARE(last->context.bench, QString("Bench 3"));
        QCOMPARE(record::last_upgrade(store, "a1")->attempt.attempt_id, failed.attempt_id);
        // With minute 10 excluded and minute 20 not an upgrade, the search must go back to minute
        // 0.
        QCOMPARE(record::last_upgrade(store, "A1", failed.attempt_id)->attempt.attempt_id,
                 old_upgrade.attempt_id);
        QVERIFY(!record::last_upgrade(store, "C3"));
        // An empty serial finds nothing here, whereas in a HistoryFilter it matches every unit.
        QVERIFY(!record::last_upgrade(store, QString()));
    }

    void a_required_record_that_cannot_be_written_forbids_the_upgrade_data() {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("may");
        QTest::newRow("required, writable") << true << true << true;
        QTest::newRow("required, not writable") << true << false << false;
        QTest::newRow("not required, not writable") << false << false << true;
    }
    void a_required_record_that_cannot_be_written_forbids_the_upgrade() {
        QFETCH(bool, required);
        QFETCH(bool, writable);
        QFETCH(bool, may);
        record::Settings settings;
        settings.required = required;
        QCOMPARE(record::may_upgrade(settings, writable), may);
    }
};

QTEST_GUILESS_MAIN(TestRecordLastUpgrade)
#include "test_record_last_upgrade.moc"
