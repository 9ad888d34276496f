/*
 * Runs the record's Store against real database files, a new one for each test or data row. An
 * attempt enters with begin(), may change through update() and is closed by finish(); show(),
 * history() and take_pending() then read it back, and the forwarding calls move it between states.
 * Where the stored value may differ from what Store reports, the tests query the file directly
 * through record_files.
 */
#include "record_files.h"
#include "record_samples.h"
#include "store.h"
#include "unit_lock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using record::Entry;
using record::Store;
using namespace record_samples;

namespace {

const QDateTime t0 = QDateTime::fromString("2026-01-04T10:00:00.250Z", Qt::ISODate);

// Compares field by field, so a failure names the field. A failed QCOMPARE returns from this
// helper alone: the test is marked as failed, but its caller goes on. A new field of Attempt needs
// a line here to be covered.
void compare_attempts(const upgrade::Attempt& got, const upgrade::Attempt& want) {
    QCOMPARE(got.attempt_id, want.attempt_id);
    QCOMPARE(got.origin, want.origin);
    QCOMPARE(got.serial, want.serial);
    QCOMPARE(got.usb_path, want.usb_path);
    QCOMPARE(got.product, want.product);
    QCOMPARE(got.revision_before, want.revision_before);
    QCOMPARE(got.revision_after, want.revision_after);
    QCOMPARE(got.verdict, want.verdict);
    QCOMPARE(got.image_revision, want.image_revision);
    QCOMPARE(got.image_sha256, want.image_sha256);
    QCOMPARE(got.phase, want.phase);
    QCOMPARE(got.percent, want.percent);
    // If just one side holds a verdict, this line fails and returns, so the dereference below
    // never meets an empty optional.
    QCOMPARE(got.write.has_value(), want.write.has_value());
    if (want.write) {
        QCOMPARE(*got.write, *want.write);
    }
    QCOMPARE(got.outcome, want.outcome);
    QCOMPARE(got.fault, want.fault);
    QCOMPARE(got.dfu_exit_code, want.dfu_exit_code);
    QCOMPARE(got.started_at, want.started_at);
    QCOMPARE(got.ended_at, want.ended_at);
}

// Keeps the order of the entries, so one comparison checks both which rows were picked and how
// they are sorted.
QStringList serials(const std::vector<Entry>& entries) {
    QStringList out;
    for (const Entry& entry : entries) {
        out << entry.attempt.serial;
    }
    return out;
}

} // namespace

// Needed for the filter column below, and placed before the class because addColumn and QFETCH use
// the type there.
Q_DECLARE_METATYPE(record::HistoryFilter)

class TestRecordStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // One test object serves all slots and rows, so the counter keeps running and no two tests
    // share a file: record-1.sqlite, record-2.sqlite and so on.
    int files = 0;

    QString new_path() { return dir.filePath(QString("record-%1.sqlite").arg(++files)); }

private slots:
    void an_attempt_is_kept_whole_from_begin_to_finish() {
        Store store;
        QVERIFY(store.open(new_path()).writable());
        upgrade::Attempt attempt = running_attempt("206D32A3524E", t0);
        // A fault is set from the start, so that the comparison after begin() also covers that
        // field.
        attempt.fault = DFU::RunFault::unit_lost;
        const record::Context context = bench_context("Bench 3");
        QVERIFY2(store.begin(attempt, context), qPrintable(store.last_error()));

        std::optional<Entry> begun = store.show(attempt.attempt_id);
        QVERIFY(begun);
        QVERIFY(begun->running());
        compare_attempts(begun->attempt, attempt);
        QCOMPARE(begun->context.bench, context.bench);
        QCOMPARE(begun->context.host, context.host);
        QCOMPARE(begun->context.user, context.user);
        QCOMPARE(begun->context.program_version, context.program_version);
        QCOMPARE(begun->context.dfu_util_version, context.dfu_util_version);
        QCOMPARE(begun->context.pid, context.pid);
        QCOMPARE(begun->context.process_start, context.process_start);
        QCOMPARE(begun->context.boot_id, context.boot_id);
        // A row waits for forwarding from the moment it begins, although take_pending() does not
        // hand it out while it runs.
        QCOMPARE(begun->forwarded, record::Forwarded::pending);

        // Under way: the write's progress; then the end.
        attempt.phase = DFU::TransferPhase::writing;
        attempt.percent = 40;
        QVERIFY(store.update(attempt));
        QCOMPARE(store.show(attempt.attempt_id)->attempt.percent, 40);
        QVERIFY(store.show(attempt.attempt_id)->running());

        // finish() refuses an attempt that has not ended. The outcome has to be set first, with
        // upgrade::finish_attempt, before the row can be closed.
        const upgrade::Attempt unfinished = attempt;
        QVERIFY(!store.finish(unfinished));
        upgrade::finish_attempt(&attempt, upgrade::Outcome::write_failed);
        // The verdict and the exit code are filled in before finish(), which must store them along
        // with the outcome.
        attempt.write = DFU::WriteVerdict::failed;
        attempt.dfu_exit_code = 74;
        QVERIFY(store.finish(attempt));
        const std::optional<Entry> finished = store.show(attempt.attempt_id);
        QVERIFY(finished);
        QVERIFY(!finished->running());
        compare_attempts(finished->attempt, attempt);

        // Found by the start of its id, and not at all by what no id starts with.
        const std::optional<Entry> by_prefix = store.show(attempt.attempt_id.left(8));
        QVERIFY2(by_prefix, qPrintable(store.last_error()));
        QCOMPARE(by_prefix->attempt.attempt_id, attempt.attempt_id);
        QVERIFY(!store.show("zzzz"));

        // The second call adds to the lines of the first, and reading gives them in the order they
        // were added.
        QVERIFY(store.add_log_lines(attempt.attempt_id, {"Listing units", "Writing"}));
        QVERIFY(store.add_log_lines(attempt.attempt_id, {"Written"}));
        QCOMPARE(store.log_lines(attempt.attempt_id),
                 (QStringList{"Listing units", "Writing", "Written"}));
    }

    void an_attempt_never_begun_is_not_finished() {
        Store store;
        QVERIFY(store.open(new_path()).writable());
        const upgrade::Attempt attempt = verified_attempt("206D32A3524E", t0);
        // finish() does not create a row: without begin() it fails, names the id in last_error()
        // and leaves the history empty.
        QVERIFY(!store.finish(attempt));
        QVERIFY(store.last_error().contains(attempt.attempt_id));
        QVERIFY(store.history().empty());
        // begin() accepts an attempt that has already ended, as other tests here rely on. A second
        // begin() with the same id fails and adds no row.
        QVERIFY(store.begin(attempt, bench_context("Bench 1")));
        QVERIFY(!store.begin(attempt, bench_context("Bench 1")));
        QCOMPARE(store.history().size(), size_t(1));
    }

    // Six attempts at three units an hour apart; each row names the serials expected, newest
    // first.
    void history_picks_and_orders_data() {
        QTest::addColumn<record::HistoryFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        record::HistoryFilter all;
        QTest::newRow("all, newest first")
            << all << QStringList{"C3", "B2", "A1", "c3", "B1", "A0"};
        record::HistoryFilter serial;
        serial.serial = "c3";
        QTest::newRow("serial in any case") << serial << QStringList{"C3", "c3"};
        // Here the start of a serial finds nothing, whereas show() does accept the start of an
        // attempt's id.
        serial.serial = "C";
        QTest::newRow("serial is whole") << serial << QStringList{};
        record::HistoryFilter window;
        // The attempts start at hours 0 to 5. From hour 1 up to but not including hour 4 leaves B1
        // (1), c3 (2) and A1 (3); B2 starts exactly at hour 4 and is left out.
        window.since = t0.addSecs(3600);
        window.until = t0.addSecs(4 * 3600);
        QTest::newRow("since included, until not") << window << QStringList{"A1", "c3", "B1"};
        record::HistoryFilter limited;
        limited.limit = 2;
        QTest::newRow("the newest so many") << limited << QStringList{"C3", "B2"};
        // A0 is the oldest of the six. Were the limit of two applied before the serial, C3 and B2
        // would be picked and nothing would remain, so the filter has to come first.
        limited.serial = "a0";
        QTest::newRow("limit with serial") << limited << QStringList{"A0"};
    }
    void history_picks_and_orders() {
        QFETCH(record::HistoryFilter, filter);
        QFETCH(QStringList, expected);
        Store store;
        QVERIFY(store.open(new_path()).writable());
        // The position gives the hour of the start. The rows go in oldest first, so the expected
        // order cannot come from the order of insertion.
        const QStringList made = {"A0", "B1", "c3", "A1", "B2", "C3"};
        for (int i = 0; i < made.size(); ++i) {
            const upgrade::Attempt attempt = verified_attempt(made[i], t0.addSecs(3600 * i));
            QVERIFY(store.begin(attempt, bench_context("Bench 1")) && store.finish(attempt));
        }
        QCOMPARE(serials(store.history(filter)), expected);
    }

    // A running row reads interrupted once its process has gone and its unit's lock is free.
    void a_running_row_of_a_process_gone_reads_interrupted_data() {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("lock_held");
        QTest::addColumn<bool>("interrupted");
        QTest::newRow("this process") << "this" << false << false;
        QTest::newRow("a process that has ended") << "ended" << false << true;
        QTest::newRow("ended, its unit still locked") << "ended" << true << false;
        QTest::newRow("another boot") << "other boot" << false << true;
        QTest::newRow("its id taken by a later process") << "reused id" << false << true;
    }
    void a_running_row_of_a_process_gone_reads_interrupted() {
        QFETCH(QString, maker);
        QFETCH(bool, lock_held);
        QFETCH(bool, interrupted);
        const QString path = new_path();
        // Unchanged, the context stands for this running process. Each branch alters one part of
        // its identity: the process id, the boot, or the start time that tells two users of the
        // same id apart.
        record::Context context = bench_context("Bench 1");
        if (maker == "ended") {
            context.pid = ended_pid();
            QVERIFY(context.pid > 0);
        } else if (maker == "other boot") {
            context.boot_id = "00000000-0000-0000-0000-000000000000";
        } else if (maker == "reused id") {
            // The id still belongs to a live process, this one, but the start time no longer fits,
            // so the row must count as left by an earlier process.
            context.process_start += 1;
        }
        const upgrade::Attempt attempt = running_attempt("206D32A3524E", t0);
        // Held the way a dfu-util that outlives its program holds it: another open file.
        support::UnitLock lock(attempt.serial);
        // The lock is held until the end of the function, so it also covers the second store and
        // the forwarding check.
        if (lock_held) {
            QVERIFY(lock.try_lock());
        }
        {
            Store writer;
            QVERIFY(writer.open(path).writable());
            QVERIFY(writer.begin(attempt, context));
            const std::vector<Entry> read = writer.history();
            QCOMPARE(read.size(), size_t(1));
            // Store works out the interrupted outcome while reading; the column in the file still
            // says running, as the query after this block shows.
            QCOMPARE(read.front().attempt.outcome,
                     interrupted ? upgrade::Outcome::interrupted : upgrade::Outcome::none);
            QCOMPARE(writer.show(attempt.attempt_id)->attempt.outcome,
                     read.front().attempt.outcome);
        }
        // Reading alone leaves the row as it was; the next store that writes marks it.
        QCOMPARE(record_files::query_column(path, "SELECT outcome FROM attempts"),
                 QStringList{"running"});
        // The first store is closed by now, so it is this opening that writes the change to the
        // file.
        Store next;
        QVERIFY(next.open(path).writable());
        QCOMPARE(record_files::query_column(path, "SELECT outcome FROM attempts"),
                 QStringList{interrupted ? "interrupted" : "running"});
        // The forwarder takes an interrupted row, never a running one.
        QCOMPARE(next.take_pending(10).size(), size_t(interrupted ? 1 : 0));
    }

    void forwarding_states_move_as_told() {
        Store store;
        QVERIFY(store.open(new_path()).writable());
        const upgrade::Attempt a = verified_attempt("A", t0);
        const upgrade::Attempt b = verified_attempt("B", t0.addSecs(1));
        const upgrade::Attempt c = running_attempt("C", t0.addSecs(2));
        for (const upgrade::Attempt& attempt : {a, b, c}) {
            QVERIFY(store.begin(attempt, bench_context("Bench 1")));
        }
        QVERIFY(store.finish(a) && store.finish(b));
        // The count includes C, which is still running, but take_pending() gives just A and B, the
        // earlier one first.
        QCOMPARE(store.pending_count(), 3);
        const std::vector<Entry> pending = store.take_pending(10);
        QCOMPARE(serials(pending), (QStringList{"A", "B"}));
        QVERIFY(store.mark_forwarded({a.attempt_id}));
        QVERIFY(store.set_aside(b.attempt_id, "23514: check constraint"));
        // A is forwarded and B set aside, which leaves C. It is counted but cannot be taken yet,
        // hence a count of 1 beside an empty list.
        QCOMPARE(store.pending_count(), 1);
        QVERIFY(store.take_pending(10).empty());
        QCOMPARE(store.show(a.attempt_id)->forwarded, record::Forwarded::forwarded);
        const Entry aside = *store.show(b.attempt_id);
        QCOMPARE(aside.forwarded, record::Forwarded::set_aside);
        QCOMPARE(aside.forward_reason, QString("23514: check constraint"));
        // Returns how many rows went back to pending: B alone, which can then be taken again.
        QCOMPARE(store.requeue_set_aside(), 1);
        QCOMPARE(serials(store.take_pending(10)), QStringList{"B"});
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "test_record_store.moc"
