// velanto-upgrade-cli history as a user runs it: the listing goes without the application
// object and loads no translations, so it is checked here against the store's own lines, in
// every language; its messages are still told in the user's language.

#include "formats.h"
#include "record_samples.h"
#include "store.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the program left behind. The exit code stays -1 unless the process ended by
// itself, so a crash, a timeout or a failed start can match neither the 0 nor the 1 that the tests
// expect. Standard output is kept as bytes, because the listing is compared byte for byte.
struct Run {
    int exit_code = -1;
    QByteArray out;
    QString err;
};

// One service record, written by initTestCase, serves every test here. The tests only read it, and
// they must keep to that: the status test counts its attempts, so a slot that added one would
// change the number told there.
class TestCliHistory : public QObject {
    Q_OBJECT

private:
    // Holds the data and the configuration folder of the program under test, so that a run sees
    // neither the user's own record nor their settings. It goes, with all its content, when the
    // test object is destroyed.
    QTemporaryDir home;

    // The path has to agree with the XDG_DATA_HOME that history() sets: the tests open the store
    // by this path, the program finds it by way of the environment. If the two part, the listings
    // no longer come from one record.
    QString record_path() const {
        return home.filePath("data/velanto-upgrade/service-record.sqlite");
    }

    // Runs the program's history command with the arguments given and waits up to a minute for its
    // end. The language "C" leaves LANGUAGE unset, which gives the untranslated messages; another
    // value, such as "de", is passed on as LANGUAGE.
    Run history(const QStringList& arguments, const QString& language = "C") const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES outrank LANG, so all four go before LANG is set anew; otherwise
        // the language of the developer's session would decide which messages the tests see.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            environment.remove(name);
        }
        environment.insert("LANG", "C.UTF-8");
        if (language != "C") {
            environment.insert("LANGUAGE", language);
        }
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        // Settings of the calling shell must not reach the program: the status test expects that
        // no shared log is set up.
        environment.remove("VELANTO_RECORD_SHARED");
        environment.remove("VELANTO_BENCH");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("VELANTO_CLI_PROGRAM"),
                      QStringList{"history"} + arguments);
        Run run;
        // False also when the program never started or is still running after the minute; in the
        // latter case the destructor of the process kills it on return.
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
            run.exit_code = process.exitCode();
        }
        run.out = process.readAllStandardOutput();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    // Fills the record with six attempts an hour apart, 08:00 to 13:00 UTC. Even numbers go to
    // SN-EVEN and odd ones to SN-ODD, so each serial has three. If a check fails here, QTest runs
    // none of the tests.
    void initTestCase() {
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(home.filePath("data/velanto-upgrade")));
        record::Store store;
        QVERIFY(store.open(record_path()).writable());
        const QDateTime start = QDateTime::fromString("2026-11-02T08:00:00Z", Qt::ISODate);
        for (int i = 0; i < 6; ++i) {
            upgrade::Attempt attempt = record_samples::verified_attempt(
                i % 2 ? "SN-ODD" : "SN-EVEN", start.addSecs(3600 * i));
            // Attempt 4, of SN-EVEN at 12:00, ends differently, so that the full listing shows
            // more than one outcome.
            if (i == 4) {
                attempt.outcome = upgrade::Outcome::differs;
            }
            // The bench's name has a letter outside ASCII, so a listing written in anything but
            // UTF-8 would not match the expected bytes.
            QVERIFY(store.begin(attempt, record_samples::bench_context("Bench ü")));
            QVERIFY(store.finish(attempt));
        }
    }

    // Three sets of arguments in three languages make nine rows. The serial is asked for as sn-odd
    // although SN-ODD is stored, so these rows also need a filter that ignores case.
    void listing_is_the_stores_own_in_every_language_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        for (const QString language : {"C", "de", "fr"}) {
            QTest::newRow(qPrintable("all, " + language)) << QStringList{} << language;
            QTest::newRow(qPrintable("serial, json, " + language))
                << QStringList{"--serial", "sn-odd", "--json"} << language;
            QTest::newRow(qPrintable("limit, csv, " + language))
                << QStringList{"--limit", "2", "--csv"} << language;
        }
    }
    // Builds the expected listing in this process from the same arguments, then compares it with
    // what the program prints. The language plays no part in the expectation, which is how a
    // translated listing would show.
    void listing_is_the_stores_own_in_every_language() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        record::HistoryFilter filter;
        record::Format format = record::Format::text;
        // The value is taken from the place after the option, so a row must give it as a separate
        // argument; the form --serial=X would not be found.
        if (arguments.contains("--serial")) {
            filter.serial = arguments.at(arguments.indexOf("--serial") + 1);
        }
        if (arguments.contains("--limit")) {
            filter.limit = arguments.at(arguments.indexOf("--limit") + 1).toInt();
        }
        format = arguments.contains("--json")  ? record::Format::json
                 : arguments.contains("--csv") ? record::Format::csv
                                               : format;
        record::Store store;
        QVERIFY(store.open(record_path()).readable());
        const std::vector<record::Entry> entries = store.history(filter);
        // With no entries, two empty listings could agree and the row would prove nothing.
        QVERIFY(!entries.empty());
        const QByteArray expected = record::write_entries(entries, format).toUtf8();
        // The test lets go of the database before another process opens it.
        store.close();

        const Run run = history(arguments, language);
        QCOMPARE(run.exit_code, 0);
        // Nothing may be said on standard error either, not even a warning about the language.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, expected);
    }

    void messages_are_told_in_the_users_language_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QStringList both{"--json", "--csv"};
        const QStringList zero{"--limit", "0"};
        const QStringList unknown{"--bogus"};
        QTest::newRow("both, en") << both << "C"
                                  << "velanto-upgrade-cli: --json or --csv, not both\n"
                                     "Try 'velanto-upgrade-cli --help'.\n";
        QTest::newRow("both, de") << both << "de"
                                  << "velanto-upgrade-cli: --json oder --csv, nicht beides\n"
                                     "Mehr mit „velanto-upgrade-cli --help“.\n";
        QTest::newRow("both, fr") << both << "fr"
                                  << "velanto-upgrade-cli: --json ou --csv, pas les deux\n"
                                     "Essayez «\u00a0velanto-upgrade-cli --help\u00a0».\n";
        QTest::newRow("limit, de") << zero << "de"
                                   << "velanto-upgrade-cli: --limit braucht eine Zahl über 0, "
                                      "nicht: 0\nMehr mit „velanto-upgrade-cli --help“.\n";
        QTest::newRow("parser, de") << unknown << "de"
                                    << "velanto-upgrade-cli: Unbekannte Option „bogus“.\n"
                                       "Mehr mit „velanto-upgrade-cli --help“.\n";
        QTest::newRow("parser, fr") << unknown << "fr"
                                    << "velanto-upgrade-cli: Option inconnue «\u00a0bogus\u00a0».\n"
                                       "Essayez «\u00a0velanto-upgrade-cli --help\u00a0».\n";
    }
    // A refused command line leaves standard output empty, so a script that reads the listing
    // never takes a message for data.
    void messages_are_told_in_the_users_language() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(QString, message);
        const Run run = history(arguments, language);
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, message);
    }

    // All six attempts of initTestCase wait, the one that differs included, since nothing has
    // passed them on. Unlike the usage errors, this text is an answer: it goes to standard output
    // with exit status 0, and is translated all the same.
    void status_goes_by_the_store_in_the_users_language() {
        const Run run = history({"status"}, "de");
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 QString("6 Versuche warten auf die Weitergabe an das gemeinsame Protokoll "
                         "(keines eingerichtet)\n"));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_cli_history.moc"
