/*
 * Checks the sentence that tells of the last upgrade, and the date format it uses. Each row
 * changes one made-up attempt record, has last_upgrade_text turn it into rich text, and compares
 * the words that a reader would see once the markup is gone. The locales are named outright, so
 * the results do not hang on the machine's own settings.
 */
#include "last_upgrade_line.h"
#include "settings.h"

#include <QTextDocument>
#include <QtTest>

// The words of the last upgrade's line: the date as each desktop writes it at middle length,
// the revisions, the bench as it is named and the outcome's phrase.
class TestLastUpgradeLine : public QObject {
    Q_OBJECT

    const Settings::GUI gui = Settings::make_GUI(":resources/settings_GUI.json");

    // A complete record that the rows then alter. Both times lie around noon UTC, so the day is 4
    // January in UTC and in any zone less than twelve hours away from it.
    static upgrade::Attempt attempt(upgrade::Outcome outcome) {
        upgrade::Attempt a;
        a.attempt_id = "6f1c";
        a.revision_before = "C1";
        a.revision_after = "C2";
        a.outcome = outcome;
        a.write = DFU::WriteVerdict::written;
        a.started_at = QDateTime(QDate(2027, 1, 4), QTime(11, 59), Qt::UTC);
        a.ended_at = QDateTime(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
        return a;
    }

    // Lets Qt's own rich text parser drop the tags and decode the entities. A bench name that was
    // not escaped would lose its <b> here and fail the comparison.
    static QString plain(const QString& rich) {
        QTextDocument document;
        document.setHtml(rich);
        return document.toPlainText().trimmed();
    }

private slots:
    void dates_are_written_as_the_desktop_writes_them_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("en_GB") << "en_GB"
                               << "4 Jan 2027";
        QTest::newRow("en_US") << "en_US"
                               << "Jan 4, 2027";
        QTest::newRow("de_DE") << "de_DE"
                               << "4. Jan. 2027";
        QTest::newRow("fr_FR") << "fr_FR"
                               << "4 janv. 2027";
    }
    void dates_are_written_as_the_desktop_writes_them() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QCOMPARE(medium_date(QDate(2027, 1, 4), QLocale(locale)), date);
    }

    void the_line_reads_as_the_record_keeps_it_data() {
        QTest::addColumn<upgrade::Attempt>("attempt");
        QTest::addColumn<QString>("bench");
        QTest::addColumn<QString>("line");
        QTest::newRow("verified") << attempt(upgrade::Outcome::verified) << "Bench 3"
                                  << "Last upgraded on 4 Jan 2027 at Bench 3: C1 → C2, verified.";
        upgrade::Attempt failed = attempt(upgrade::Outcome::write_failed);
        // An empty revision is written as a dash, so the arrow always has something on both sides.
        failed.revision_after.clear();
        QTest::newRow("write failed, revision after unknown")
            << failed << "Bench 3"
            << "Last upgraded on 4 Jan 2027 at Bench 3: C1 → -, write failed.";
        upgrade::Attempt interrupted = attempt(upgrade::Outcome::interrupted);
        // Without a valid end the date has to come from started_at, which falls on the same day.
        interrupted.ended_at = QDateTime();
        QTest::newRow("interrupted, dated by its start")
            << interrupted << "Bench 3"
            << "Last upgraded on 4 Jan 2027 at Bench 3: C1 → C2, interrupted.";
        QTest::newRow("written, never read back")
            << attempt(upgrade::Outcome::did_not_return) << "Bench 3"
            << "Last upgraded on 4 Jan 2027 at Bench 3: C1 → C2, not verified.";
        // A name is shown as it is, never taken for markup or a place marker.
        QTest::newRow("bench named with markup")
            << attempt(upgrade::Outcome::differs) << "<b>A & B</b> %1"
            << "Last upgraded on 4 Jan 2027 at <b>A & B</b> %1: C1 → C2, firmware differs.";
    }
    void the_line_reads_as_the_record_keeps_it() {
        QFETCH(upgrade::Attempt, attempt);
        QFETCH(QString, bench);
        QFETCH(QString, line);
        QCOMPARE(plain(last_upgrade_text(gui, QLocale("en_GB"), attempt, bench)), line);
    }
};

QTEST_MAIN(TestLastUpgradeLine)
#include "test_last_upgrade_line.moc"
