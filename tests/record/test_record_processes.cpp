/*
 * Runs a separate writer program against one SQLite file and then reads the file back through a
 * store in this process. One test starts many writers together and checks that no attempt is lost,
 * doubled or left running. The other kills a writer in mid-attempt and follows its row from
 * running to interrupted. Both wait for their children to end before the final reading, as the
 * results depend on it.
 */
#include "record_files.h"
#include "store.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <signal.h>

namespace {

// The writers' environment: this one's, less a database password, which no child gets.
QProcessEnvironment writer_environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PGPASSWORD");
    return environment;
}

} // namespace

// Processes of their own on one record file: record_writer (beside this test) writes.
class TestRecordProcesses : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void eight_processes_record_at_once() {
        const QString path = dir.filePath("shared.sqlite");
        constexpr int processes = 8;
        constexpr int each = 40;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int p = 0; p < processes; ++p) {
            auto writer = std::make_unique<QProcess>();
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->setProcessEnvironment(writer_environment());
            // Starting does not wait for the child to end, so the writers overlap; the waiting is
            // left to a second loop. The prefixes P0 to P7 tell the writers apart.
            writer->start(RECORD_WRITER,
                          {"write", path, QString::number(each), QString("P%1").arg(p)});
            writers.push_back(std::move(writer));
        }
        for (auto& writer : writers) {
            QVERIFY(writer->waitForFinished(-1));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
        record::Store store;
        QVERIFY(store.open(path).writable());
        const std::vector<record::Entry> entries = store.history();
        // 8 writers of 40 attempts make 320 rows. The same number of distinct serials below shows
        // that no attempt took another's place.
        QCOMPARE(int(entries.size()), processes * each);
        QSet<QString> serials;
        for (const record::Entry& entry : entries) {
            QVERIFY(!entry.running());
            QCOMPARE(entry.attempt.outcome, upgrade::Outcome::verified);
            QCOMPARE(store.log_lines(entry.attempt.attempt_id).size(), 2);
            serials.insert(entry.attempt.serial);
        }
        QCOMPARE(serials.size(), processes * each);
        // SQLite answers a single row "ok" when it finds no damage.
        QCOMPARE(record_files::query_column(path, "PRAGMA integrity_check"), QStringList{"ok"});
    }

    // Killed with its attempt under way: the row reads running while it lives, interrupted
    // once it is gone.
    void a_process_killed_mid_attempt_reads_interrupted() {
        const QString path = dir.filePath("killed.sqlite");
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.setProcessEnvironment(writer_environment());
        holder.start(RECORD_WRITER, {"hold", path, "206D32A3524E"});
        QVERIFY(holder.waitForStarted(-1));
        QByteArray said;
        // Output can arrive in pieces, so it is gathered until the marker is complete. The wait
        // fails if the child ends first, which keeps the loop from running forever.
        while (!said.contains("begun\n")) {
            QVERIFY2(holder.waitForReadyRead(-1), "the writer ended before it began");
            said += holder.readAllStandardOutput();
        }
        // The first line is the attempt's id, whole by now because the marker comes after it.
        const QString id = QString::fromLatin1(said.split('\n').front());
        {
            record::Store store;
            QVERIFY(store.open(path).writable());
            QVERIFY(store.show(id)->running());
        }
        ::kill(pid_t(holder.processId()), SIGKILL);
        // Waiting also reaps the child: until then a killed process still holds its pid and could
        // pass for a living one.
        QVERIFY(holder.waitForFinished(-1));
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);

        record::Store store;
        QVERIFY(store.open(path).writable());
        const std::optional<record::Entry> entry = store.show(id);
        QVERIFY(entry);
        QCOMPARE(entry->attempt.outcome, upgrade::Outcome::interrupted);
        // Asked of the file itself, this shows that the outcome was stored and not just worked out
        // for the reader.
        QCOMPARE(record_files::query_column(path, "SELECT outcome FROM attempts"),
                 QStringList{"interrupted"});
    }
};

QTEST_GUILESS_MAIN(TestRecordProcesses)
#include "test_record_processes.moc"
