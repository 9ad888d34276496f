// Both programs speak the desktop's language as Qt reads it (LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG): --help, the command line's messages and its lines for people;
// --json stays English and the same in every language.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

// The program with the desktop's language variables replaced by `language_variables`.
Run run(const QString& program, const QStringList& arguments, const QStringList& language_variables,
        const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.remove(name);
    }
    for (const QString& variable : language_variables) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    for (const QString& name : extra.keys()) {
        environment.insert(name, extra.value(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        result.exit_code = process.exitCode();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString cli() {
    return qEnvironmentVariable("VELANTO_CLI_PROGRAM");
}

} // namespace

class TestProgramLanguages : public QObject {
    Q_OBJECT

private slots:
    void language_comes_from_the_desktop_data();
    void language_comes_from_the_desktop();
    void window_programs_help_follows_too();
    void usage_errors_are_told_in_the_language();
    void json_stays_english_and_lines_for_people_do_not();
    void unit_without_product_information_in_each_language_data();
    void unit_without_product_information_in_each_language();
};

void TestProgramLanguages::language_comes_from_the_desktop_data() {
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("first_line");
    const QString english = "Usage: velanto-upgrade-cli [options] list|info|upgrade|verify|bench";
    const QString german = "Aufruf: velanto-upgrade-cli [Optionen] list|info|upgrade|verify|bench";
    const QString french = "Utilisation : velanto-upgrade-cli [options] list|info|upgrade|verify|bench";
    QTest::newRow("none set") << QStringList{} << english;
    QTest::newRow("C") << QStringList{"LANG=C.UTF-8"} << english;
    QTest::newRow("LANG German") << QStringList{"LANG=de_DE.UTF-8"} << german;
    QTest::newRow("LANG Swiss French") << QStringList{"LANG=fr_CH.UTF-8"} << french;
    QTest::newRow("LANG Spanish") << QStringList{"LANG=es_ES.UTF-8"} << english;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"} << french;
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_MESSAGES=fr_FR.UTF-8", "LC_ALL=de_AT.UTF-8"} << german;
    QTest::newRow("LC_ALL English over LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=en_GB.UTF-8"} << english;
    QTest::newRow("LANGUAGE over LC_ALL")
        << QStringList{"LC_ALL=de_DE.UTF-8", "LANGUAGE=fr"} << french;
    QTest::newRow("LANGUAGE list, first spoken")
        << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE=es:de_DE:fr"} << german;
    QTest::newRow("LANGUAGE empty") << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE="} << french;
    // Qt reads LANGUAGE even where the locale is C (gettext would not).
    QTest::newRow("LANGUAGE with LC_ALL=C") << QStringList{"LC_ALL=C", "LANGUAGE=de"} << german;
}

void TestProgramLanguages::language_comes_from_the_desktop() {
    QFETCH(QStringList, variables);
    QFETCH(QString, first_line);
    const Run help = run(cli(), {"--help"}, variables);
    QCOMPARE(help.exit_code, 0);
    QCOMPARE(help.out.section('\n', 0, 0), first_line);
    // Laid out for a terminal of 80 columns in every language.
    for (const QString& line : help.out.split('\n')) {
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

void TestProgramLanguages::window_programs_help_follows_too() {
    const QString program = qEnvironmentVariable("VELANTO_UPGRADE_PROGRAM");
    const Run english = run(program, {"--help"}, {"LANG=C.UTF-8"});
    QCOMPARE(english.exit_code, 0);
    QVERIFY2(
        english.out.contains(QRegularExpression(
            "-l, --use-log-window +Collects the log in the log window \\(shown and hidden\\s+with "
            "Ctrl\\+L\\)\\.\n")),
        qPrintable(english.out));
    const Run german = run(program, {"--help"}, {"LANG=de_DE.UTF-8"});
    QCOMPARE(german.exit_code, 0);
    QVERIFY2(german.out.startsWith("Aufruf: "), qPrintable(german.out)); // Qt's own words
    QVERIFY2(german.out.contains(
                 QRegularExpression("Sammelt das Protokoll im Protokollfenster \\(ein- und\\s+"
                                    "ausblenden mit Strg\\+L\\)")),
             qPrintable(german.out));
    // Qt's French lacks its help option's text; the tool's translation has it.
    const Run french_help = run(program, {"--help"}, {"LANG=fr_FR.UTF-8"});
    QVERIFY2(french_help.out.contains(QRegularExpression(
                 "-h, --help +Affiche l’aide sur les options de la ligne de\\s")),
             qPrintable(french_help.out));
    const Run french = run(program, {"--use-nothing"}, {"LANG=fr_FR.UTF-8"});
    QCOMPARE(french.exit_code, 1);
    QVERIFY2(french.err.contains("Option inconnue"), qPrintable(french.err));
}

void TestProgramLanguages::usage_errors_are_told_in_the_language() {
    const Run german = run(cli(), {"frob"}, {"LANGUAGE=de"});
    QCOMPARE(german.exit_code, 1);
    QCOMPARE(german.err, QString("velanto-upgrade-cli: unbekannter Befehl: frob\n"
                                 "Mehr mit „velanto-upgrade-cli --help“.\n"));
    const Run french = run(cli(), {"--wait", "x", "upgrade"}, {"LANGUAGE=fr"});
    QCOMPARE(french.exit_code, 1);
    QVERIFY2(french.err.startsWith("velanto-upgrade-cli: --wait attend un nombre de secondes de "
                                   "0 à 86400, pas : x\n"),
             qPrintable(french.err));
}

void TestProgramLanguages::json_stays_english_and_lines_for_people_do_not() {
    QTemporaryDir simulator_dir;
    QTemporaryDir runtime;
    QVERIFY(simulator_dir.isValid() && runtime.isValid());
    QProcessEnvironment simulator;
    simulator.insert("VELANTO_SIM_DIR", simulator_dir.filePath("state"));
    simulator.insert("VELANTO_SIM_FAST", "1");
    simulator.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString script = qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT");
    QCOMPARE(run(script, {"--dfu-util-command", "setup_prepared_config", "upgrade"}, {}, simulator)
                 .exit_code,
             0);

    const Run english = run(cli(), {"--simulator", "--json", "list"}, {"LANG=C.UTF-8"}, simulator);
    QCOMPARE(english.exit_code, 0);
    QVERIFY2(english.out.contains(R"("verdict":"needs_upgrade")"), qPrintable(english.out));
    for (const char* language : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const Run translated =
            run(cli(), {"--simulator", "--json", "list"}, {QString("LANG=") + language}, simulator);
        QCOMPARE(translated.exit_code, 0);
        // The same lines but for the moment each was written.
        const QRegularExpression time("\"time\":\"[^\"]*\"");
        QCOMPARE(QString(translated.out).remove(time), QString(english.out).remove(time));
    }

    const Run plain = run(cli(), {"--simulator", "list"}, {"LANG=de_DE.UTF-8"}, simulator);
    QCOMPARE(plain.exit_code, 0);
    QVERIFY2(
        plain.out.contains(QRegularExpression("  Kal-40 +C1 +braucht die Aktualisierung auf C2\n")),
        qPrintable(plain.out));
}

void TestProgramLanguages::unit_without_product_information_in_each_language_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("serial_error");
    QTest::newRow("English") << "C.UTF-8"
                             << "Unit without product information, firmware C1: cannot be "
                                "upgraded here: blank OTP block\n"
                             << "--serial needs a unit's serial as list shows it: 1 to 126 "
                                "characters, without commas or control characters\n";
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "Gerät ohne Produktinformation, Firmware C1: hier nicht "
                               "aktualisierbar: leerer OTP-Block\n"
                            << "--serial braucht die Seriennummer eines Geräts, wie list sie "
                               "zeigt: 1 bis 126 Zeichen, ohne Kommas und Steuerzeichen\n";
    QTest::newRow("French") << "fr_FR.UTF-8"
                            << "Appareil sans information de produit, micrologiciel C1\u00a0: "
                               "mise à jour impossible ici\u00a0: bloc OTP vierge\n"
                            << "--serial attend le numéro de série d’un appareil tel que list "
                               "l’affiche\u00a0: 1 à 126 caractères, sans virgule ni caractère "
                               "de contrôle\n";
}

// New lines for people in each language: the unit whose OTP block is blank, named for what
// it is, and the refusal of a serial that no unit can have.
void TestProgramLanguages::unit_without_product_information_in_each_language() {
    QFETCH(QString, language);
    QFETCH(QString, line);
    QFETCH(QString, serial_error);
    QTemporaryDir simulator_dir;
    QTemporaryDir runtime;
    QVERIFY(simulator_dir.isValid() && runtime.isValid());
    QProcessEnvironment simulator;
    simulator.insert("VELANTO_SIM_DIR", simulator_dir.filePath("state"));
    simulator.insert("VELANTO_SIM_FAST", "1");
    simulator.insert("XDG_RUNTIME_DIR", runtime.path());
    simulator.insert("XDG_DATA_HOME", runtime.filePath("data"));
    const QString script = qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT");
    QCOMPARE(
        run(script, {"--dfu-util-command", "setup_prepared_config", "blank-otp"}, {}, simulator)
            .exit_code,
        0);
    const QString variable = "LANG=" + language;
    const Run upgraded = run(cli(), {"--simulator", "upgrade"}, {variable}, simulator);
    QCOMPARE(upgraded.exit_code, 3);
    QVERIFY2(upgraded.out.contains(line), qPrintable(upgraded.out));
    QVERIFY(!upgraded.out.contains("N/A"));
    const Run refused = run(cli(), {"info", "--serial", "AB,CD"}, {variable});
    QCOMPARE(refused.exit_code, 1);
    QVERIFY2(refused.err.startsWith("velanto-upgrade-cli: " + serial_error),
             qPrintable(refused.err));
}

QTEST_GUILESS_MAIN(TestProgramLanguages)
#include "test_program_languages.moc"
