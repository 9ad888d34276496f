// The service record in the window, end to end: velanto-upgrade -s on its own X server against
// the simulated unit, with a record file and settings of each test's own, read through the
// window probe as the user reads the window.

#include "app_under_test.h"
#include "record_files.h"
#include "record_samples.h"
#include "shown_window.h"
#include "simulator_run.h"
#include "store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Generous: many of these run at once on a busy machine.
const int wait_ms = 60000;

const QString serial = "206D32A3524E"; // the simulated unit's
const QString garbage = "not a service record at all\n";

// How the program's line writes a day, for the en_GB desktop the tests give it.
QString day_in_en_gb(const QDateTime& utc) {
    return QLocale("en_GB").toString(utc.toLocalTime().date(), "d MMM yyyy");
}

} // namespace

class TestE2eServiceRecord : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<AppUnderTest> app_;
    QJsonObject state_; // the window as the last wait saw it

    QString data_home() const { return tmp_->filePath("data"); }
    QString record_path() const { return data_home() + "/velanto-upgrade/service-record.sqlite"; }
    QString calls_path() const { return tmp_->filePath("calls.log"); }

    bool prepare() {
        tmp_ = std::make_unique<QTemporaryDir>();
        return tmp_->isValid() && SimulatorRun(tmp_->filePath("state")).setup("upgrade");
    }

    // A record of these attempts, made at bench "Bench 3".
    bool make_record(const std::vector<upgrade::Attempt>& attempts) {
        record::Store store;
        if (!store.open(record_path()).writable()) {
            return false;
        }
        for (const upgrade::Attempt& attempt : attempts) {
            if (!store.begin(attempt, record_samples::bench_context("Bench 3")) ||
                !store.finish(attempt)) {
                return false;
            }
        }
        return true;
    }

    bool write_file(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // The program on the simulated unit, at bench "Bench 7", on an English desktop in Britain.
    bool start(const QString& record_settings = QString()) {
        const QString config = tmp_->filePath("config/velanto/velanto-upgrade.conf");
        if (!write_file(config, ("[record]\n" + record_settings + "\n").toUtf8())) {
            return false;
        }
        QProcessEnvironment env = SimulatorRun(tmp_->filePath("state")).program_environment();
        env.insert("VELANTO_SIM_RETURN_DELAY_MS", "300");
        env.insert("VELANTO_SIM_CALL_LOG", calls_path());
        env.insert("XDG_DATA_HOME", data_home());
        env.insert("XDG_CONFIG_HOME", tmp_->filePath("config"));
        env.insert("VELANTO_BENCH", "Bench 7");
        env.remove("VELANTO_RECORD_SHARED");
        env.remove("LANGUAGE");
        env.insert("LC_ALL", "en_GB.UTF-8");
        app_ = std::make_unique<AppUnderTest>(QStringList{"-s"}, env);
        return app_->started();
    }

    // Waits until the window shows what `holds` asks; false after wait_ms.
    bool wait_for(const std::function<bool(const QJsonObject&)>& holds) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            state_ = app_->window_state();
            if (!state_.isEmpty() && holds(state_)) {
                return true;
            }
            if (timer.elapsed() > wait_ms) {
                return false;
            }
            QTest::qWait(100);
        }
    }
    QString seen() const { return QJsonDocument(state_).toJson(QJsonDocument::Compact); }

    bool offered() {
        return wait_for([](const QJsonObject& s) { return s.value("button_enabled").toBool(); });
    }
    bool verified() {
        const QString text = settings_text("notice_verified", {"C2"});
        return wait_for([text](const QJsonObject& s) { return s.value("notice") == text; });
    }

    int calls_of(const QString& verb) const {
        QFile file(calls_path());
        int n = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& call : file.readAll().split('\n')) {
                n += call.startsWith(verb.toUtf8() + ' ');
            }
        }
        return n;
    }

    // The newest of the record's attempts at the simulated unit.
    upgrade::Attempt newest_attempt() const {
        record::Store store;
        store.open(record_path());
        record::HistoryFilter filter;
        filter.serial = serial;
        const std::vector<record::Entry> entries = store.history(filter);
        return entries.empty() ? upgrade::Attempt() : entries.front().attempt;
    }

private slots:
    // The line of the connected unit: its last upgrade in the record, not a later attempt that
    // wrote nothing, nor another unit's.
    void line_for_the_connected_unit_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("known") << true;
        QTest::newRow("unknown") << false;
    }
    void line_for_the_connected_unit() {
        QFETCH(bool, known);
        QVERIFY(prepare());
        const QDateTime then(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
        upgrade::Attempt upgraded =
            record_samples::verified_attempt(known ? serial : "1B2C3D4E5F60", then);
        upgraded.revision_before = "C0";
        upgraded.revision_after = "C1";
        // Plugged in again later and unplugged before anything was written.
        upgrade::Attempt seen_only = record_samples::running_attempt(serial, then.addDays(2));
        seen_only.outcome = upgrade::Outcome::unit_left;
        seen_only.ended_at = then.addDays(2).addSecs(5);
        QVERIFY(make_record({upgraded, seen_only}));
        QVERIFY(start());

        QVERIFY2(offered(), qPrintable(seen()));
        if (known) {
            const QString line = "Last upgraded on 4 Jan 2027 at Bench 3: C0 → C1, verified.";
            QVERIFY2(wait_for([line](const QJsonObject& s) {
                         return s.value("last_upgrade") == line &&
                                s.value("last_upgrade_visible").toBool();
                     }),
                     qPrintable(seen()));
            QVERIFY(app_->screenshot(QDir(SCREENSHOT_DIR).filePath("last-upgrade-line.png")));
        } else {
            // The answer comes while the unit is read: by the time more scans have passed it
            // would have shown.
            const int scans = calls_of("list");
            QVERIFY(wait_for([&](const QJsonObject&) { return calls_of("list") >= scans + 2; }));
            state_ = app_->window_state();
            QCOMPARE(state_.value("last_upgrade").toString(), QString());
            QVERIFY(!state_.value("last_upgrade_visible").toBool());
        }
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // After the upgrade the line tells this one, as the record now keeps it.
    void line_after_an_upgrade() {
        QVERIFY(prepare());
        upgrade::Attempt upgraded = record_samples::verified_attempt(
            serial, QDateTime(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC));
        upgraded.revision_before = "C0";
        upgraded.revision_after = "C1";
        QVERIFY(make_record({upgraded}));
        QVERIFY(start());
        QVERIFY2(offered(), qPrintable(seen()));
        QVERIFY(app_->click_install_button());
        QVERIFY2(verified(), qPrintable(seen()));

        const upgrade::Attempt now = newest_attempt();
        QCOMPARE(now.outcome, upgrade::Outcome::verified);
        QCOMPARE(now.origin, upgrade::Origin::window);
        const QString line = QString("Last upgraded on %1 at Bench 7: C1 → C2, verified.")
                                 .arg(day_in_en_gb(now.ended_at));
        QVERIFY2(wait_for([line](const QJsonObject& s) {
                     return s.value("last_upgrade") == line &&
                            s.value("last_upgrade_visible").toBool();
                 }),
                 qPrintable(seen()));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // With keep=false the window upgrades as ever and keeps nothing: no record file is made,
    // and no notice says that the attempt was not recorded.
    void nothing_kept_when_the_record_is_off() {
        QVERIFY(prepare());
        QVERIFY(start("keep=false"));
        QVERIFY2(offered(), qPrintable(seen()));
        QVERIFY(app_->click_install_button());
        QVERIFY2(verified(), qPrintable(seen()));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
        QVERIFY(!QFileInfo::exists(record_path()));
        QVERIFY(!QFileInfo::exists(QFileInfo(record_path()).path()));
    }

    // A record that cannot be written costs no upgrade: the window says so, the unit is
    // upgraded and verified, the file stays byte for byte as it was.
    void upgrade_goes_on_without_the_record_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason_id");
        QTest::newRow("unwritable") << "unwritable"
                                    << "record_whyUnwritable";
        QTest::newRow("newer") << "newer"
                               << "record_whyNewer";
        QTest::newRow("damaged") << "damaged"
                                 << "record_whyDamaged";
    }
    void upgrade_goes_on_without_the_record() {
        QFETCH(QString, kind);
        QFETCH(QString, reason_id);
        QVERIFY(prepare());
        // The file that must stay as it is: the record, or where its folder should be.
        QString kept = record_path();
        if (kind == "unwritable") {
            // No folder can be made under a file, not even by root.
            kept = data_home();
            QVERIFY(write_file(kept, "a file where the record's folder belongs\n"));
        } else if (kind == "newer") {
            QVERIFY(make_record({record_samples::verified_attempt(
                "1B2C3D4E5F60", QDateTime::currentDateTimeUtc().addDays(-1))}));
            QCOMPARE(record_files::run_sql(record_path(),
                                           {"UPDATE schema_version SET version = 99",
                                            "ALTER TABLE attempts ADD COLUMN later TEXT"}),
                     QString());
        } else {
            QVERIFY(write_file(kept, garbage.toUtf8()));
        }
        const QByteArray before = read_all(kept);
        QVERIFY(!before.isEmpty());
        QVERIFY(start());

        const QString notice = settings_text("notice_notRecorded", {settings_text(reason_id)});
        QVERIFY2(wait_for([notice](const QJsonObject& s) {
                     return s.value("notice") == notice && s.value("button_enabled").toBool();
                 }),
                 qPrintable(seen()));
        QVERIFY(app_->click_install_button());
        QVERIFY2(verified(), qPrintable(seen()));
        QCOMPARE(calls_of("download_FW"), 1);
        QCOMPARE(read_all(kept), before);
        // Told once in the log, in English.
        QVERIFY(!app_->log().filter("Notice: " + notice).isEmpty());
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
        QCOMPARE(read_all(kept), before);
    }

    // With required=true a record that cannot be written forbids the write before the unit is
    // touched: notice and status say why, the button is never offered, a click does nothing,
    // and the unit keeps its flash. A writable record lets the upgrade be offered.
    void required_record_decides_before_the_write_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("cannot be written") << false;
        QTest::newRow("writable") << true;
    }
    void required_record_decides_before_the_write() {
        QFETCH(bool, writable);
        QVERIFY(prepare());
        if (!writable) {
            QVERIFY(write_file(record_path(), garbage.toUtf8()));
        }
        const SimulatorRun unit(tmp_->filePath("state"));
        const QByteArray flash = unit.upload_flash(402612);
        QVERIFY(!flash.isEmpty());
        QVERIFY(start("required=true"));
        if (writable) {
            QVERIFY2(offered(), qPrintable(seen()));
            QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
            return;
        }
        const QString notice =
            settings_text("notice_recordRequired", {settings_text("record_whyDamaged")});
        const QString connected = shown_settings_text(
            "status_devRev", {"Kal-40", settings_text("revision_onUnit", {"C1"})});
        // The unit is read and named, and nothing offers to write it.
        QVERIFY2(wait_for([&](const QJsonObject& s) {
                     return s.value("notice") == notice && s.value("status") == connected;
                 }),
                 qPrintable(seen()));
        QVERIFY(!state_.value("button_enabled").toBool());
        QVERIFY(app_->click_install_button());
        const int scans = calls_of("list");
        QVERIFY(wait_for([&](const QJsonObject&) { return calls_of("list") >= scans + 3; }));
        QVERIFY(!app_->window_state().value("button_enabled").toBool());
        QVERIFY(app_->log().filter("MainWindow downloadMode: setEnabled true").isEmpty());
        QCOMPARE(calls_of("download_FW"), 0);
        QCOMPARE(read_all(record_path()), garbage.toUtf8());
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
        QCOMPARE(unit.upload_flash(402612), flash);
    }

private:
    static QByteArray read_all(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_MAIN(TestE2eServiceRecord)
#include "test_e2e_service_record.moc"
