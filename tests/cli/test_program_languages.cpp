// Both programs speak the desktop's language as Qt reads it (LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG): --help, the command line's messages and its lines for people;
// --json stays English and the same in every language.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// exit_code stays -1 when the program did not start, crashed or ran out of time. The tests expect
// 0, 1 or 3, so each of these cases fails the comparison instead of passing for a result.
struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

// The program with the desktop's language variables replaced by `language_variables`.
Run run(const QString& program, const QStringList& arguments, const QStringList& language_variables,
        const QProcessEnvironment& extra = {}) {
    // Starts from the tester's environment, so the program still finds what it needs there, such
    // as PATH. Only the language variables are taken out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All four must go, not just the ones a test sets: a LANGUAGE left over from the tester's
    // desktop would win over the LANG under test.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.remove(name);
    }
    for (const QString& variable : language_variables) {
        // Splits at the first equals sign only: "LANG=de_DE.UTF-8" gives the name LANG and the
        // value de_DE.UTF-8. "LANGUAGE=" gives an empty value, which is set but empty and so
        // differs from the variable being absent.
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    // Inserted last, so a name in extra replaces the same name from the system or from the
    // language variables.
    for (const QString& name : extra.keys()) {
        environment.insert(name, extra.value(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // False after 60 seconds or when the program could not be started; the exit status check also
    // rules out a crash. A program that still runs is killed when process is destroyed on return.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        result.exit_code = process.exitCode();
    }
    // Read as UTF-8 whatever the test's own locale is, since the expected German and French texts
    // hold letters beyond ASCII. The output is read after a failure too, so a test can still show
    // it.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The path comes from the environment of the test run. If the variable is unset the string is
// empty, nothing starts, and run() returns exit code -1.
QString cli() {
    return qEnvironmentVariable("VELANTO_CLI_PROGRAM");
}

} // namespace

class TestProgramLanguages : public QObject {
    Q_OBJECT

private slots:
    void language_comes_from_the_desktop_data();
    void language_comes_from_the_desktop();
    void window_programs_help_follows_too_data();
    void window_programs_help_follows_too();
    void window_programs_help_has_no_qt_lines();
    void usage_errors_are_told_in_the_language();
    void json_stays_english_and_lines_for_people_do_not();
    void unit_without_product_information_in_each_language_data();
    void unit_without_product_information_in_each_language();
};

// Each row sets only the variables it names; run() has removed the others. The order of precedence
// is shown by pairs that disagree, so the expected line tells which variable won.
void TestProgramLanguages::language_comes_from_the_desktop_data() {
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("first_line");
    const QString english = "Usage: velanto-upgrade-cli [options] list|info|upgrade|verify|bench";
    const QString german = "Aufruf: velanto-upgrade-cli [Optionen] list|info|upgrade|verify|bench";
    const QString french =
        "Utilisation : velanto-upgrade-cli [options] list|info|upgrade|verify|bench";
    QTest::newRow("none set") << QStringList{} << english;
    QTest::newRow("C") << QStringList{"LANG=C.UTF-8"} << english;
    QTest::newRow("LANG German") << QStringList{"LANG=de_DE.UTF-8"} << german;
    // The country does not matter: Swiss French gets the French text, as de_AT gets the German one
    // below.
    QTest::newRow("LANG Swiss French") << QStringList{"LANG=fr_CH.UTF-8"} << french;
    // A language the programs do not speak falls back to English.
    QTest::newRow("LANG Spanish") << QStringList{"LANG=es_ES.UTF-8"} << english;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"} << french;
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_MESSAGES=fr_FR.UTF-8", "LC_ALL=de_AT.UTF-8"} << german;
    QTest::newRow("LC_ALL English over LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=en_GB.UTF-8"} << english;
    QTest::newRow("LANGUAGE over LC_ALL")
        << QStringList{"LC_ALL=de_DE.UTF-8", "LANGUAGE=fr"} << french;
    // The list is tried from the left: es is not spoken, de_DE is, so German is taken and fr is
    // not reached. LANG=fr_FR.UTF-8 does not count, as LANGUAGE comes before it.
    QTest::newRow("LANGUAGE list, first spoken")
        << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE=es:de_DE:fr"} << german;
    // Set but empty counts as not set, so LANG decides.
    QTest::newRow("LANGUAGE empty") << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE="} << french;
    // Qt reads LANGUAGE even where the locale is C (gettext would not).
    QTest::newRow("LANGUAGE with LC_ALL=C") << QStringList{"LC_ALL=C", "LANGUAGE=de"} << german;
}

void TestProgramLanguages::language_comes_from_the_desktop() {
    QFETCH(QStringList, variables);
    QFETCH(QString, first_line);
    const Run help = run(cli(), {"--help"}, variables);
    QCOMPARE(help.exit_code, 0);
    // Only the first line is compared word for word, so the rest of the help can change without
    // touching this table.
    QCOMPARE(help.out.section('\n', 0, 0), first_line);
    // Laid out for a terminal of 80 columns in every language.
    for (const QString& line : help.out.split('\n')) {
        // size() counts UTF-16 units, not bytes, so an accented letter or a German umlaut counts
        // as one column. The line itself is the failure message.
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

// The first two patterns are regular expressions, so brackets, plus signs and full stops in the
// help text are escaped. Where Qt may break a line the pattern has \s+, which matches a newline
// and the indent after it as well as a single space. The heading of Qt's options is plain text and
// is searched for as it stands.
void TestProgramLanguages::window_programs_help_follows_too_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("log_line");   // the -l line, wrapped where Qt wraps it
    QTest::addColumn<QString>("help_line");  // the tool's own -h, --help line
    QTest::addColumn<QString>("qt_options"); // --help-all's heading of Qt's options
    QTest::newRow("English") << "LANG=C.UTF-8"
                             << "-l, --use-log-window +Collect the log in the log window \\(shown "
                                "and hidden\\s+with Ctrl\\+L\\)\\.\n"
                             << "-h, --help +Show this help\\.\n"
                             << "Qt's own options, as";
    QTest::newRow("German") << "LANG=de_DE.UTF-8"
                            << "-l, --use-log-window +Das Protokoll im Protokollfenster sammeln "
                               "\\(ein- und\\s+ausblenden mit Strg\\+L\\)\\.\n"
                            << "-h, --help +Diese Hilfe anzeigen\\.\n"
                            << "Die Optionen von Qt selbst";
    QTest::newRow("French") << "LANG=fr_FR.UTF-8"
                            << "-l, --use-log-window +Recueillir le journal dans la fenêtre du "
                               "journal\\s+\\(affichée et masquée avec Ctrl\\+L\\)\\.\n"
                            << "-h, --help +Afficher cette aide\\.\n"
                            << "Les options propres à Qt";
}

// Every line of the window program's help is the tool's, in the desktop's language: the help
// options as well, and --help-all adds Qt's options after them.
void TestProgramLanguages::window_programs_help_follows_too() {
    QFETCH(QString, variable);
    QFETCH(QString, log_line);
    QFETCH(QString, help_line);
    QFETCH(QString, qt_options);
    const QString program = qEnvironmentVariable("VELANTO_UPGRADE_PROGRAM");
    const Run help = run(program, {"--help"}, {variable});
    QCOMPARE(help.exit_code, 0);
    QVERIFY2(help.out.contains(QRegularExpression(log_line)), qPrintable(help.out));
    QVERIFY2(help.out.contains(QRegularExpression(help_line)), qPrintable(help.out));
    // Asks only that --help-all has some description on its own line; the wording is not fixed
    // here.
    QVERIFY2(help.out.contains(QRegularExpression("--help-all +\\S")), qPrintable(help.out));
    // The heading must be absent here and present in --help-all below. Together the two checks
    // show that Qt's options appear only when asked for.
    QVERIFY2(!help.out.contains(qt_options), qPrintable(help.out));
    const Run help_all = run(program, {"--help-all"}, {variable});
    QCOMPARE(help_all.exit_code, 0);
    // The full help has to begin with exactly the text of --help, so whatever --help-all adds
    // comes after it and changes nothing before it.
    QVERIFY2(help_all.out.startsWith(help.out), qPrintable(help_all.out));
    QVERIFY2(help_all.out.contains(qt_options), qPrintable(help_all.out));
    // One of Qt's own options, alone on its line and indented by two spaces. \S+ leaves the name
    // of its value open, since that may differ between languages.
    QVERIFY2(help_all.out.contains(QRegularExpression("\n  -platform \\S+\n")),
             qPrintable(help_all.out));
    if (variable.startsWith("LANG=de")) {
        QVERIFY2(help.out.startsWith("Aufruf: "), qPrintable(help.out)); // Qt's own words
    }
    // An option that does not exist ends the program with status 1 and a message on standard
    // error. The status is checked in each language, the wording in French only.
    const Run wrong = run(program, {"--use-nothing"}, {variable});
    QCOMPARE(wrong.exit_code, 1);
    if (variable.startsWith("LANG=fr")) {
        QVERIFY2(wrong.err.contains("Option inconnue"), qPrintable(wrong.err));
    }
}

// Qt's help options speak of the "commandline" and describe, where the tool's lines instruct;
// in no language do both programs show one of Qt's lines.
void TestProgramLanguages::window_programs_help_has_no_qt_lines() {
    // Phrases from Qt's help in English, German and French. Each is looked for in every run,
    // whatever its language, so an untranslated line of Qt's in a German help is found as well.
    const QStringList qt_words = {"Displays help",         "commandline",   "Qt specific",
                                  "Zeigt Hilfe",           "Kommandozeile", "Affiche l’aide",
                                  "propres à Qt comprises"};
    for (const QString& variable : {"LANG=C.UTF-8", "LANG=de_DE.UTF-8", "LANG=fr_FR.UTF-8"}) {
        // Three languages by two programs make six runs, each searched for all the phrases.
        for (const QString& program : {qEnvironmentVariable("VELANTO_UPGRADE_PROGRAM"), cli()}) {
            const Run help = run(program, {"--help"}, {variable});
            QCOMPARE(help.exit_code, 0);
            for (const QString& words : qt_words) {
                // The three values go to arg() in one call, which fills all the places at once.
                // Chained calls would search the inserted text again and could replace a percent
                // sign and digit within the help.
                QVERIFY2(!help.out.contains(words),
                         qPrintable(QString("%1 %2: %3").arg(variable, program, help.out)));
            }
        }
    }
}

void TestProgramLanguages::usage_errors_are_told_in_the_language() {
    const Run german = run(cli(), {"frob"}, {"LANGUAGE=de"});
    // The whole of standard error is compared below, so a further line, such as a warning from Qt,
    // would fail the test.
    QCOMPARE(german.exit_code, 1);
    QCOMPARE(german.err, QString("velanto-upgrade-cli: unbekannter Befehl: frob\n"
                                 "Mehr mit „velanto-upgrade-cli --help“.\n"));
    // The value x is no number, so the command line is refused before the upgrade begins. Only the
    // start of the message is fixed, and more may follow it.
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
    // All the runs below get this same environment, so the unit that the script sets up is the one
    // that the later runs read. The fresh folders keep one test's state from reaching another's.
    simulator.insert("VELANTO_SIM_DIR", simulator_dir.filePath("state"));
    simulator.insert("VELANTO_SIM_FAST", "1");
    simulator.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString script = qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT");
    // Has to run first and succeed, as it prepares the simulated unit that the list commands show.
    QCOMPARE(run(script, {"--dfu-util-command", "setup_prepared_config", "upgrade"}, {}, simulator)
                 .exit_code,
             0);

    // The English output is the measure that the two translated runs are compared with.
    const Run english = run(cli(), {"--simulator", "--json", "list"}, {"LANG=C.UTF-8"}, simulator);
    QCOMPARE(english.exit_code, 0);
    // Shows that a unit was really listed. Without this check two empty outputs would count as
    // equal below.
    QVERIFY2(english.out.contains(R"("verdict":"needs_upgrade")"), qPrintable(english.out));
    for (const char* language : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const Run translated =
            run(cli(), {"--simulator", "--json", "list"}, {QString("LANG=") + language}, simulator);
        QCOMPARE(translated.exit_code, 0);
        // The same lines but for the moment each was written.
        const QRegularExpression time("\"time\":\"[^\"]*\"");
        // remove() changes the string it is called on, so both sides work on copies; the English
        // text is needed again in the next round.
        QCOMPARE(QString(translated.out).remove(time), QString(english.out).remove(time));
    }

    // The same command without --json must speak German: this shows that the translation was at
    // hand and that --json, not a missing catalogue, kept the lines above in English.
    const Run plain = run(cli(), {"--simulator", "list"}, {"LANG=de_DE.UTF-8"}, simulator);
    QCOMPARE(plain.exit_code, 0);
    QVERIFY2(
        plain.out.contains(QRegularExpression("  Kal-40 +C1 +braucht die Aktualisierung auf C2\n")),
        qPrintable(plain.out));
}

// serial_error is the message without the program's name, which the test puts in front.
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
    // The programs' data folder is a temporary one too, so this upgrade neither finds nor leaves
    // anything in the tester's own.
    simulator.insert("XDG_DATA_HOME", runtime.filePath("data"));
    const QString script = qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT");
    // Prepares the unit whose OTP block is blank; the upgrade below has to find it in the same
    // state folder.
    QCOMPARE(
        run(script, {"--dfu-util-command", "setup_prepared_config", "blank-otp"}, {}, simulator)
            .exit_code,
        0);
    const QString variable = "LANG=" + language;
    const Run upgraded = run(cli(), {"--simulator", "upgrade"}, {variable}, simulator);
    // Status 3 is the one that exit_status_data() in the fault reason tests expects for blank_otp.
    // The unit is refused, but it is still described in the output.
    QCOMPARE(upgraded.exit_code, 3);
    QVERIFY2(upgraded.out.contains(line), qPrintable(upgraded.out));
    // The placeholder for a missing product name must not reach people.
    QVERIFY(!upgraded.out.contains("N/A"));
    // The comma makes the serial impossible, so no unit is needed: this run has neither
    // --simulator nor its variables. Status 1 is that of the other usage errors here.
    const Run refused = run(cli(), {"info", "--serial", "AB,CD"}, {variable});
    QCOMPARE(refused.exit_code, 1);
    QVERIFY2(refused.err.startsWith("velanto-upgrade-cli: " + serial_error),
             qPrintable(refused.err));
}

// The test only starts programs and reads their output, so a core application without a window
// system is enough for it.
QTEST_GUILESS_MAIN(TestProgramLanguages)
#include "test_program_languages.moc"
