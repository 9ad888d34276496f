// The window in German and in French end to end: the real program in simulator mode on its own
// X server with the desktop's language set, at 96 dpi and with its fonts at 144 dpi
// (QT_FONT_DPI, which the window's scale follows). It shows the notice, the status line and
// the progress bar's text and the titles in that language, logs the English notice, and leaves
// a screenshot of each row beside the test (language-<row>.png).

#include "app_under_test.h"
#include "shown_window.h"
#include "simulator_run.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

const int wait_ms = 60000;

// A settings text in the language's file, place markers filled in order.
QString translated_text(const QString& language, const QString& id, const QStringList& args = {}) {
    QFile file(QString(VELANTO_SETTINGS_DIR "/settings_GUI.%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        return "<no file for " + language + ">";
    }
    QString text = QJsonDocument::fromJson(file.readAll())
                       .object()
                       .value("texts")
                       .toObject()
                       .value(id)
                       .toString("<no text " + id + ">");
    for (const QString& arg : args) {
        text = text.arg(arg);
    }
    return text;
}

QString shown(const QString& rich_text) {
    QTextDocument document;
    document.setHtml(rich_text);
    return document.toPlainText().trimmed();
}

} // namespace

class TestE2eLanguages : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void second_start_is_told_in_the_language();
};

void TestE2eLanguages::rows_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("notice_id");
    QTest::addColumn<QStringList>("notice_args");
    QTest::addColumn<int>("dpi");
    for (const char* language : {"de", "fr"}) {
        for (const int dpi : {96, 144}) {
            const QString at = dpi == 96 ? QString() : QString("-%1dpi").arg(dpi);
            QTest::addRow("%s-several-units%s", language, qPrintable(at))
                << QString(language) << "two-units"
                << "notice_severalUnits" << QStringList{} << dpi;
            QTest::addRow("%s-verified%s", language, qPrintable(at))
                << QString(language) << "current"
                << "notice_verified" << QStringList{"C2"} << dpi;
            // The whole cycle: offered, clicked, written, back and verified.
            QTest::addRow("%s-upgraded%s", language, qPrintable(at))
                << QString(language) << "upgrade"
                << "notice_verified" << QStringList{"C2"} << dpi;
        }
    }
}

void TestE2eLanguages::rows() {
    QFETCH(QString, language);
    QFETCH(QString, config);
    QFETCH(QString, notice_id);
    QFETCH(QStringList, notice_args);
    QFETCH(int, dpi);

    QTranslator code_texts;
    QVERIFY(code_texts.load("velanto_" + language, VELANTO_QM_DIR));
    const bool verified = notice_id == "notice_verified";
    ShownWindow expected;
    expected.notice = translated_text(language, notice_id, notice_args);
    expected.status = verified
                          ? shown(translated_text(
                                language, "status_devRev",
                                {"Kal-40", translated_text(language, "revision_onUnit", {"C2"})}))
                          : shown(translated_text(language, "status_severalUnits"));
    expected.bar_visible = verified;
    if (verified) {
        expected.bar_text = code_texts.translate("Wiring", "Done. Disconnect USB cable.");
        QVERIFY(!expected.bar_text.isEmpty());
    }

    QTemporaryDir tmp;
    const SimulatorRun simulator(tmp.filePath("state"));
    QVERIFY(tmp.isValid() && simulator.setup(config));
    QProcessEnvironment environment = simulator.program_environment();
    environment.insert("LANGUAGE", language);
    environment.insert("QT_FONT_DPI", QString::number(dpi));
    AppUnderTest app({"-s"}, environment);
    QVERIFY(app.started());
    app.set_window_title(code_texts.translate("Startup", "Velanto Firmware Upgrade Tool"));

    if (config == "upgrade") {
        QVERIFY(app.wait_for_log("SM_B: entered B2", wait_ms) >= 0);
        QVERIFY(app.click_install_button());
    }
    // The log keeps the English text, byte for byte as in every other language.
    const QString english_notice = "Notice: " + settings_text(notice_id, notice_args);
    QVERIFY2(app.wait_for_log(english_notice, wait_ms) >= 0, qPrintable(app.log().join('\n')));
    const QString differs = wait_until_shown(app, expected, wait_ms);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QVERIFY(!app.log().join('\n').contains(expected.notice));
    // The window's title, and the log window's title and note (without -l it records nothing).
    const QJsonObject state = app.window_state();
    QCOMPARE(state.value("title").toString(),
             code_texts.translate("Startup", "Velanto Firmware Upgrade Tool"));
    QCOMPARE(state.value("log_title").toString(), translated_text(language, "log_title"));
    QCOMPARE(state.value("log_text").toString(), translated_text(language, "log_notRecorded"));

    QVERIFY(app.screenshot(
        QDir(SCREENSHOT_DIR).filePath(QString("language-%1.png").arg(QTest::currentDataTag()))));
    QCOMPARE(app.finish(), AppUnderTest::exit_status_after_sigterm);
}

// The message box of a second start speaks German; its log line stays English.
void TestE2eLanguages::second_start_is_told_in_the_language() {
    QTranslator code_texts;
    QVERIFY(code_texts.load("velanto_de", VELANTO_QM_DIR));
    const QString title = code_texts.translate("Startup", "Velanto Firmware Upgrade Tool");
    QTemporaryDir session;
    const SimulatorRun simulator(session.filePath("simulator"));
    QVERIFY(simulator.setup("upgrade"));
    QProcessEnvironment environment = simulator.program_environment();
    environment.insert("LANGUAGE", "de");
    AppUnderTest first(velanto_upgrade_path(), {"-s"}, environment, session.path());
    QVERIFY(first.started());
    QVERIFY(first.wait_for_log("SM_B: entered B2", wait_ms) >= 0);

    AppUnderTest second(velanto_upgrade_path(), {"-s"}, environment, session.path());
    QVERIFY(second.started());
    // The box carries the window's title.
    second.set_window_title(title);
    QVERIFY(second.wait_for_log("The Velanto Firmware Upgrade Tool is running already (process ",
                                wait_ms) >= 0);
    QVERIFY(second.screenshot(QDir(SCREENSHOT_DIR).filePath("language-de-second-start.png")));
    QVERIFY(!second.log().join('\n').contains("läuft bereits"));
    QVERIFY(second.press_key("Return"));
    QCOMPARE(second.wait_for_exit(wait_ms), 1);
    QCOMPARE(first.finish(), AppUnderTest::exit_status_after_sigterm);
}

QTEST_MAIN(TestE2eLanguages)
#include "test_e2e_languages.moc"
