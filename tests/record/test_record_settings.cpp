/*
 * Checks how the settings of the service record are read from files and from the environment. Most
 * tests build a Folders, write configuration text into its temporary folders, change its
 * environment if need be, and then compare the Settings that read() returns. Connection texts that
 * are accepted go on through parse_conninfo, so reading and parsing are tested together. Files and
 * variables have to be in place before read() is called, since it works from what it finds at that
 * moment.
 */
#include "conninfo.h"
#include "record_settings.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using record::Settings;

// QTest can hold a type in a data column only if the meta-type system knows it. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(Settings::Problem)

namespace {

// A user's and a system's configuration folder, and an environment that names them.
struct Folders {
    // The folder and all in it are removed with this object, so a test's files last as long as its
    // Folders.
    QTemporaryDir dir;
    QProcessEnvironment environment;

    // None of the named folders exists until write() makes it, so a test that writes nothing reads
    // as a user without any settings file.
    Folders() {
        environment.insert("HOME", dir.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", dir.filePath("user"));
        // A colon separates the system folders, and an earlier one goes before a later one:
        // "system" beats "more".
        environment.insert("XDG_CONFIG_DIRS", dir.filePath("system") + ":" + dir.filePath("more"));
    }
    // The folder is one of the names the constructor put in the environment: user, system or more.
    // Writing twice to the same folder replaces the file, since WriteOnly truncates it.
    void write(const QString& folder, const QByteArray& text) {
        QDir().mkpath(dir.filePath(folder + "/velanto"));
        QFile file(dir.filePath(folder + "/velanto/velanto-upgrade.conf"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // The same environment serves twice: it tells where the files lie, and it supplies the
    // variables that override them.
    Settings read() const {
        return record::read_settings(record::settings_files(environment), environment);
    }
};

} // namespace

// QTest runs a slot once for each row of the slot with the same name and "_data" added; a slot
// without one runs once.
class TestRecordSettings : public QObject {
    Q_OBJECT
private slots:
    void the_users_file_wins_then_the_systems() {
        Folders folders;
        // Without the C++ escapes the line is bench="Bench 3, \"left\"". The quotes keep the comma
        // within the value and the inner quotes are unescaped, which gives: Bench 3, "left".
        folders.write("user", "[record]\nbench=\"Bench 3, \\\"left\\\"\"\nuser=none\n");
        // bench and user are set here as well and must lose to the user's file; shared and
        // required are set here and not there, so they must come through. Files are thus merged
        // key by key. The value of shared contains an equals sign itself, so the first one alone
        // ends the key.
        folders.write("system", "[record]\nbench=Bench 9\nshared=service=velanto-record\n"
                                "required=true\nuser=login\n");
        folders.write("more", "[record]\nshared=host=elsewhere\n");
        const Settings settings = folders.read();
        QVERIFY2(settings.ok(), qPrintable(settings.message));
        QCOMPARE(settings.bench, QString("Bench 3, \"left\""));
        QCOMPARE(settings.user, record::UserMode::none);
        QCOMPARE(settings.shared, QString("service=velanto-record"));
        QVERIFY(settings.required);
    }

    void the_environment_wins_over_the_files() {
        Folders folders;
        folders.write("user", "[record]\nbench=Bench 3\nshared=service=a\n");
        // A variable's value is taken as it stands: the comma needs no quotes here, unlike in a
        // file.
        folders.environment.insert("VELANTO_BENCH", "Bench 4, right");
        folders.environment.insert("VELANTO_RECORD_SHARED", "service=b");
        const Settings settings = folders.read();
        QCOMPARE(settings.bench, QString("Bench 4, right"));
        QCOMPARE(settings.shared, QString("service=b"));
    }

    void without_files_the_defaults_hold() {
        Folders folders;
        const Settings settings = folders.read();
        QVERIFY(settings.ok());
        QCOMPARE(settings.bench, QSysInfo::machineHostName());
        QVERIFY(!settings.has_shared());
        QCOMPARE(settings.user, record::UserMode::login);
        QVERIFY(!settings.required);
        QVERIFY(settings.keep);
    }

    void the_record_lives_in_the_data_folder() {
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/tech");
        QCOMPARE(record::record_file_path(environment),
                 QString("/home/tech/.local/share/velanto-upgrade/service-record.sqlite"));
        environment.insert("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(record::record_file_path(environment),
                 QString("/srv/data/velanto-upgrade/service-record.sqlite"));
        // A relative XDG_DATA_HOME is ignored, so the path falls back to the one under HOME
        // instead of depending on the working directory.
        environment.insert("XDG_DATA_HOME", "relative/data");
        QCOMPARE(record::record_file_path(environment),
                 QString("/home/tech/.local/share/velanto-upgrade/service-record.sqlite"));
    }

    // The process's own: under ctest, the test's own folders.
    void this_process_reads_its_own_environment() {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) {
            QSKIP("XDG_DATA_HOME is not set (run the test through ctest)");
        }
        QCOMPARE(record::record_file_path(), data + "/velanto-upgrade/service-record.sqlite");
        // The user's own file comes first in the list, ahead of the system's.
        QCOMPARE(record::settings_files(QProcessEnvironment::systemEnvironment()).first(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/velanto/velanto-upgrade.conf");
        QVERIFY(record::load_settings().ok());
    }

    void shared_settings_are_judged_data() {
        QTest::addColumn<QString>("shared");
        QTest::addColumn<Settings::Problem>("problem");
        QTest::addColumn<QString>("where"); // the description of an accepted one
        const auto refused = Settings::Problem::password_in_shared;
        QTest::newRow("password=") << "host=db dbname=velanto password=s3cret" << refused << "";
        QTest::newRow("quoted, in capitals") << "host=db PASSWORD = 's3cret word'" << refused << "";
        // The key alone is enough for a refusal, even with no value after it.
        QTest::newRow("empty password") << "host=db password=" << refused << "";
        QTest::newRow("URI user:password@")
            << "postgresql://bench3:s3cret@db/velanto" << refused << "";
        QTest::newRow("URI ?password=") << "postgres://db/velanto?password=s3cret" << refused << "";
        QTest::newRow("service") << "service=velanto-record" << Settings::Problem::none
                                 << "service=velanto-record";
        QTest::newRow("key and value")
            << "host=/run/postgresql port = 5433 dbname='velanto record' user=bench3"
            << Settings::Problem::none
            << "host=/run/postgresql port=5433 dbname=velanto record user=bench3";
        // The sslmode parameter is accepted, but description() leaves it out.
        QTest::newRow("URI") << "postgresql://bench3@db.example:5433/velanto?sslmode=require"
                             << Settings::Problem::none
                             << "host=db.example port=5433 dbname=velanto user=bench3";
        QTest::newRow("unclosed quote") << "host='db" << Settings::Problem::invalid_value << "";
        QTest::newRow("no value") << "service" << Settings::Problem::invalid_value << "";
    }
    void shared_settings_are_judged() {
        QFETCH(QString, shared);
        QFETCH(Settings::Problem, problem);
        QFETCH(QString, where);
        // Each text is judged twice, once from a file and once from the variable, and must fare
        // the same. The file rows also show that single quotes reach parse_conninfo untouched.
        for (const bool from_environment : {false, true}) {
            Folders folders;
            if (from_environment) {
                folders.environment.insert("VELANTO_RECORD_SHARED", shared);
            } else {
                folders.write("user", "[record]\nshared=" + shared.toUtf8() + "\n");
            }
            const Settings settings = folders.read();
            QCOMPARE(settings.problem, problem);
            // Checked for every row, not just the refused ones: a message may be shown or logged,
            // so it must not quote the password.
            QVERIFY(!settings.message.contains("s3cret"));
            if (problem == Settings::Problem::password_in_shared) {
                // A refusal has to name the other places for a password: the password file with
                // its file mode, or a service.
                QVERIFY(settings.message.contains("~/.pgpass"));
                QVERIFY(settings.message.contains("0600"));
                QVERIFY(settings.message.contains("service"));
            }
            if (problem == Settings::Problem::none) {
                const record::ConnInfo info = record::parse_conninfo(settings.shared);
                QCOMPARE(info.description(), where);
                // text() must give something that parses back to the same settings. For
                // dbname='velanto record' it has to keep the space within the value, which
                // description() shows without quotes.
                QCOMPARE(record::parse_conninfo(info.text()).description(), where);
            }
        }
    }

    void other_values_are_judged_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("keep");
        QTest::newRow("user=login") << QByteArray("user=login") << true << true;
        QTest::newRow("user=None") << QByteArray("user=None") << true << true;
        QTest::newRow("user=root") << QByteArray("user=root") << false << true;
        QTest::newRow("required=yes") << QByteArray("required=yes") << true << true;
        // A refused value leaves keep at its default, true; so does keep=never below.
        QTest::newRow("required=maybe") << QByteArray("required=maybe") << false << true;
        // Both comment signs are tried with values that would be refused if they were read.
        QTest::newRow("a comment") << QByteArray("# user=root\n; required=maybe") << true << true;
        QTest::newRow("keep=false") << QByteArray("keep=false") << true << false;
        QTest::newRow("keep=No") << QByteArray("keep=No") << true << false;
        QTest::newRow("keep=1") << QByteArray("keep=1") << true << true;
        QTest::newRow("keep=never") << QByteArray("keep=never") << false << true;
        // Each value is fine alone, but the pair is refused; keep still reads false, as the file
        // gave it.
        QTest::newRow("keep=false beside required=true")
            << QByteArray("keep=false\nrequired=true") << false << false;
    }
    void other_values_are_judged() {
        QFETCH(QByteArray, conf);
        QFETCH(bool, ok);
        QFETCH(bool, keep);
        Folders folders;
        folders.write("user", "[record]\n" + conf + "\n");
        const Settings settings = folders.read();
        QCOMPARE(settings.ok(), ok);
        // The message is empty exactly when the settings are accepted, so a refusal always comes
        // with a reason.
        QCOMPARE(settings.message.isEmpty(), ok);
        QCOMPARE(settings.keep, keep);
    }

    void a_password_never_leaves_the_parsed_text() {
        record::ConnInfo info = record::parse_conninfo("host=db user=bench3");
        // The password is set after parsing, past the check that read_settings makes, so text()
        // and description() have to leave it out by themselves.
        info.set("password", "s3cret");
        QVERIFY(info.has_password());
        QVERIFY(!info.text().contains("s3cret"));
        QVERIFY(!info.description().contains("s3cret"));
    }
};

QTEST_GUILESS_MAIN(TestRecordSettings)
#include "test_record_settings.moc"
