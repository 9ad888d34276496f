/*
 * Looks up the program's texts and the simulator's configurations in the README, one data row for
 * each, so that a failure names what is missing. The paths of the README and the script are macros
 * set at compile time. Label texts are sought in a simplified README, table rows in the raw one,
 * since a row must match character by character.
 */
#include "delivered_texts.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The README tells what the window says: every notice text and the bootloader steps of the
// delivered settings appear in it word for word (place markers stand for any value).
namespace {

// A file that cannot be opened gives an empty string, just like an empty file. The tests therefore
// check for content before they rely on it.
QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString readme() {
    return delivered_texts::simplified(contents(QStringLiteral(VELANTO_README)));
}

// The prepared configurations the simulator script offers (its `configs` array).
QStringList offered_configurations() {
    // The array has to start a line, and the capture runs to the first closing bracket, across
    // line breaks. For example, "readonly configs=(upgrade other)" gives upgrade and other.
    // Whatever stands between the brackets is split at white space, so a shell comment there would
    // be taken for names.
    static const QRegularExpression array("\\nreadonly configs=\\(([^)]*)\\)");
    const QRegularExpressionMatch match =
        array.match(contents(QStringLiteral(VELANTO_SIMULATOR_SCRIPT)));
    return match.hasMatch()
               ? match.captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)
               : QStringList();
}

} // namespace

class TestReadmeMatchesWindow : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        QTest::addColumn<QString>("id");
        // The list is kept by hand: a new text is not held against the README until its id is
        // added here.
        for (const char* id : {"notice_readFailed",
                               "notice_severalUnits",
                               "notice_unitNotReady",
                               "notice_unitBusy",
                               "notice_accessDenied",
                               "notice_accessDeniedPackaged",
                               "notice_listFailed",
                               "notice_toolCannotRun",
                               "notice_diskFull",
                               "notice_fileUnwritable",
                               "notice_workingFilesMissing",
                               "notice_otherProduct",
                               "notice_unknownProduct",
                               "notice_blankOtp",
                               "notice_writeFailed",
                               "notice_written",
                               "notice_differs",
                               "notice_verifyInterrupted",
                               "notice_verifyStalled",
                               "notice_nothingWritten",
                               "notice_stopped",
                               "notice_stoppedAfterResult",
                               "notice_stoppedAfterWrite",
                               "notice_stoppedAfterWriteFailed",
                               "notice_stoppedAfterDiffers",
                               "notice_stoppedUnchecked",
                               "stop_askTitle",
                               "stop_askStop",
                               "stop_askContinue",
                               "notice_verified",
                               "notice_writtenReplaced",
                               "progress_writeFailed",
                               "7a",
                               "7b",
                               "7c",
                               "9",
                               "8b2"}) {
            QTest::newRow(id) << QString(id);
        }
    }

    void texts() {
        QFETCH(QString, id);
        const QString text = delivered_texts::label_texts().value(id);
        // An id without a text in the delivered settings is reported here by its id, before the
        // README is searched.
        QVERIFY2(!text.isEmpty(), qPrintable(id));
        const QString document = readme();
        QVERIFY(!document.isEmpty());
        QString missing;
        QVERIFY2(delivered_texts::quotes(document, text, &missing),
                 qPrintable(QString("%1: \"%2\" is not in the README").arg(id, missing)));
    }

    // The simulator mode's table has a row for every configuration the script can set up.
    void simulator_configurations_data() {
        QTest::addColumn<QString>("configuration");
        const QStringList configurations = offered_configurations();
        // Shows that the array was found and split. Otherwise a changed script would give an empty
        // list, and no configuration would be checked.
        QVERIFY(configurations.contains("upgrade"));
        for (const QString& configuration : configurations) {
            QTest::newRow(qPrintable(configuration)) << configuration;
        }
    }

    void simulator_configurations() {
        QFETCH(QString, configuration);
        // The name must fill a whole table cell in code quotes, so a mention elsewhere in the
        // README does not count.
        const QString row = "| `" + configuration + "` |";
        QVERIFY2(contents(QStringLiteral(VELANTO_README)).contains(row),
                 qPrintable(row + " is not in the README's table of simulator configurations"));
    }
};

QTEST_GUILESS_MAIN(TestReadmeMatchesWindow)
#include "test_readme_matches_window.moc"
