#include "fake_dfu_util.h"
#include "files.h"
#include "firmware_image.h"
#include "globals.h"
#include "install_button.h"
#include "log_capture.h"
#include "log_window.h"
#include "main_window.h"
#include "notice_board.h"
#include "progress_bar.h"
#include "record_settings.h"
#include "sm_a.h"
#include "sm_b.h"
#include "startup.h"
#include "store.h"
#include "unbreakable_hyphens.h"
#include "wiring.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// The application assembled as start-up does, against the fake tool: what the window shows
// while a unit goes through its upgrade.
class TestApplicationCycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void upgrade_from_the_install_button_to_done();
    void verification_failure_offers_the_upgrade_again();
    void unit_without_revision_shows_unknown_version();
    void escape_stops_the_machines_and_the_button();
    void stop_during_a_write_asks_and_tells_the_stop();
    void unit_of_another_product_shows_the_connected_text();
    void unit_without_a_product_name_is_named_as_such_data();
    void unit_without_a_product_name_is_named_as_such();
    void cleanup_returns_the_exit_code();
    void click_without_an_upgradable_unit_changes_nothing();

private:
    static QByteArray image(const QString& revision, int change_byte_at = -1);
    // Starts the application with the fake unit holding `flash` and `otp`; polls every few ms.
    void start_with_unit(const QByteArray& flash, const QByteArray& otp = ImageGen::otp_block());
    QString status() const { return mainWindow->statusLabel->text(); }
    // The status line for the unit's revision, which it says is the unit's.
    static QString revision_status(const QString& revision) {
        return settings.gui.text("status_devRev")
            .arg("Kal-40")
            .arg(settings.gui.text("revision_onUnit").arg(revision));
    }
    // As read: the label shows commands unbreakable.
    QString notice() const { return as_typed(mainWindow->noticeLabel->text()); }

    std::unique_ptr<FakeDfuUtil> fake;
    QTemporaryDir data_home;
};

QByteArray TestApplicationCycle::image(const QString& revision, int change_byte_at) {
    ImageGen::FirmwareOptions options;
    options.info.revision = revision;
    options.change_byte_at = change_byte_at;
    return ImageGen::firmware_image(options);
}

void TestApplicationCycle::initTestCase() {
    // A service record of this test's own.
    QVERIFY(data_home.isValid());
    qputenv("XDG_DATA_HOME", data_home.path().toLocal8Bit());
    QVERIFY(Files::extract_resources({Files::desired_FW_dfu, Files::desired_FW_bin}, true));
    logWindow = new LogWindow(nullptr);
    cleanup_wait_ms = 0;
}

void TestApplicationCycle::init() {
    fake = std::make_unique<FakeDfuUtil>();
}

void TestApplicationCycle::cleanup() {
    GUI_cleanup(0);
    delete mainWindow.data();
    fake.reset();
}

void TestApplicationCycle::start_with_unit(const QByteArray& flash, const QByteArray& otp) {
    fake->set_listing(FakeDfuUtil::unit_listing());
    fake->set_otp(otp);
    fake->set_flash(flash);
    fake->set_download_replaces_flash();
    init_application();
    // Its texts are laid out when it is first exposed, as on a screen.
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.data()));
    // The machines follow once the window is painted; here at once, before they run, with
    // the fake tool in place of the extracted one.
    start_machines();
    sm_A->restart_delay_ms = 5;
    sm_A->poll_interval_ms = 5;
}

void TestApplicationCycle::upgrade_from_the_install_button_to_done() {
    start_with_unit(image("C1"));
    QCOMPARE(mainWindow->windowTitle(), QString("Velanto Firmware Upgrade Tool"));
    QVERIFY(!mainWindow->installButton->isEnabled());
    QCOMPARE(status(), settings.gui.text("status_noDev"));

    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->installButton->isEnabled(), 10000);
    QCOMPARE(status(), revision_status("C1"));
    QVERIFY(mainWindow->progressBar->isHidden());
    QCOMPARE(notice(), QString()); // offered: nothing to explain

    QTest::mouseClick(mainWindow->installButton, Qt::LeftButton);
    QVERIFY(mainWindow->progressBar->isVisible());
    QCOMPARE(mainWindow->progressBar->format(), QString("Upgrading firmware"));
    QCOMPARE(mainWindow->progressBar->durationMs, 60000);

    QTRY_COMPARE_WITH_TIMEOUT(mainWindow->progressBar->format(),
                              QString("Done. Disconnect USB cable."), 20000);
    QVERIFY(mainWindow->progressBar->isVisible());
    QCOMPARE(mainWindow->progressBar->value(), mainWindow->progressBar->maximum());
    QCOMPARE(status(), revision_status("C2"));
    QVERIFY(!mainWindow->installButton->isEnabled());
    QCOMPARE(notice(), settings.gui.text("notice_verified").arg("C2"));

    QCOMPARE(fake->downloaded(), image("C2"));
    // The whole attempt is in the service record, written from its own thread.
    const auto recorded = [] {
        record::Store store;
        store.open(record::record_file_path());
        const std::vector<record::Entry> entries = store.history();
        return entries.empty() ? upgrade::Attempt() : entries.front().attempt;
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorded().outcome, upgrade::Outcome::verified, 10000);
    QCOMPARE(recorded().origin, upgrade::Origin::window);
    QCOMPARE(recorded().serial, QString("206D32A3524E"));
    QCOMPARE(recorded().revision_before, QString("C1"));
    QCOMPARE(recorded().revision_after, QString("C2"));
    QVERIFY(recorded().written());
    const QString dir = Files::external_dir.path();
    // Both transfers name the unit that was listed and read.
    const QString unit = " -S 206D32A3524E -p 1-1.2";
    // The image it proved, sealed in memory, not the working file at its path.
    QCOMPARE(fake->calls()
                 .filter(QRegularExpression("^-d 0483 -a 0 -s 0x08000000:leave -D /dev/fd/\\d+" +
                                            QRegularExpression::escape(unit) + "$"))
                 .size(),
             1);
    QVERIFY(fake->calls().contains("-d 0483 -a 0 -s 0x08000000:402612 -U " + dir +
                                   "/uploaded_FW.bin" + unit));
}

void TestApplicationCycle::verification_failure_offers_the_upgrade_again() {
    start_with_unit(image("C2", 200000));
    QTRY_COMPARE_WITH_TIMEOUT(mainWindow->progressBar->format(), QString("FW differs"), 10000);
    QVERIFY(mainWindow->progressBar->isHidden());
    QCOMPARE(mainWindow->progressBar->value(), mainWindow->progressBar->minimum());
    QVERIFY(mainWindow->installButton->isEnabled());
    QCOMPARE(status(), revision_status("C2"));
    QCOMPARE(notice(), settings.gui.text("notice_differs"));
}

void TestApplicationCycle::unit_without_revision_shows_unknown_version() {
    start_with_unit(image(""));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->installButton->isEnabled(), 10000);
    QCOMPARE(status(), settings.gui.text("status_devRevUnknown").arg("Kal-40"));
    QVERIFY(status().contains("Connected to a Kal-40 with unknown firmware version."));
}

void TestApplicationCycle::escape_stops_the_machines_and_the_button() {
    start_with_unit(image("C1"));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->installButton->isEnabled(), 10000);

    QTest::keyClick(mainWindow, Qt::Key_Escape);
    // The stop does not block the window; the worker ends at its next check.
    QTRY_VERIFY(sm_A->isFinished());
    QTRY_VERIFY(!sm_B->isRunning());
    QVERIFY(!mainWindow->installButton->isEnabled());
    QCOMPARE(notice(), settings.gui.text("notice_stopped"));

    QTest::mouseClick(mainWindow->installButton, Qt::LeftButton);
    QVERIFY(mainWindow->progressBar->isHidden());
    // No key enables it again; even forced on, a click changes nothing.
    QTest::keyClick(mainWindow, Qt::Key_A);
    QVERIFY(!mainWindow->installButton->isEnabled());
    mainWindow->enableDownload();
    const QString format = mainWindow->progressBar->format();
    QTest::mouseClick(mainWindow->installButton, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(mainWindow->progressBar->isHidden());
    QCOMPARE(mainWindow->progressBar->format(), format);
    QVERIFY(fake->downloaded().isEmpty());
    QCOMPARE(fake->calls().filter(" -D ").size(), 0);
}

// Escape in the middle of a write asks first; confirmed, the stop waits for the write and
// then tells the stop with what came before it, in the window and to the log.
void TestApplicationCycle::stop_during_a_write_asks_and_tells_the_stop() {
    start_with_unit(image("C1"));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->installButton->isEnabled(), 10000);
    fake->hold("download");
    LogCapture messages;
    QTest::mouseClick(mainWindow->installButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sm_A->is_writing(), 10000);

    // Taken back, the write goes on.
    QTest::keyClick(mainWindow, Qt::Key_Escape);
    QPointer<QMessageBox> question = mainWindow->stopQuestion();
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    QTest::keyClick(question, Qt::Key_Escape);
    QTRY_VERIFY(!question);
    QVERIFY(sm_A->isRunning());
    QVERIFY(sm_A->is_writing());
    QVERIFY(!messages.lines().contains("Info: Trying to stop sm_A"));

    QSignalSpy notices(noticeBoard.data(), &NoticeBoard::changed);
    QTest::keyClick(mainWindow, Qt::Key_Q, Qt::ControlModifier);
    question = mainWindow->stopQuestion();
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == settings.gui.text("stop_askStop")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QTRY_COMPARE(notice(), settings.gui.text("notice_waitingForWrite"));
    QVERIFY(!mainWindow->installButton->isEnabled());
    fake->release("download");
    QTRY_VERIFY_WITH_TIMEOUT(sm_A->isFinished(), 20000);
    QTRY_COMPARE(notice(), settings.gui.text("notice_stoppedAfterWrite"));
    QStringList shown;
    for (const QList<QVariant>& change : notices) {
        shown << change.at(0).toString();
    }
    // The wait, and the stop told with the write: never "Stopped" while the write ran, never
    // the advice to go on.
    QCOMPARE(shown, QStringList({"notice_waitingForWrite", "notice_stoppedAfterWrite"}));
    QCOMPARE(fake->downloaded(), image("C2"));
}

void TestApplicationCycle::click_without_an_upgradable_unit_changes_nothing() {
    fake->set_listing("dfu-util 0.11\n\n");
    init_application();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.data()));
    // The machines follow once the window is painted; here at once, before they run, with
    // the fake tool in place of the extracted one.
    start_machines();
    sm_A->restart_delay_ms = 5;
    sm_A->poll_interval_ms = 5;
    QTRY_VERIFY_WITH_TIMEOUT(fake->calls().size() >= 3, 10000);
    const QString text = status();
    // Neither key enables the button; forced on, its click changes nothing.
    QTest::keyClick(mainWindow, Qt::Key_A);
    QTest::keyClick(mainWindow, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!mainWindow->installButton->isEnabled());
    mainWindow->enableDownload();
    QTest::mouseClick(mainWindow->installButton, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(mainWindow->progressBar->isHidden());
    QCOMPARE(status(), text);
    QCOMPARE(sm_A->get_command(), SM_A::none);
}

void TestApplicationCycle::unit_without_a_product_name_is_named_as_such_data() {
    QTest::addColumn<bool>("blank");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name_id");
    QTest::newRow("blank product block") << true << 3 << "status_productNone";
    QTest::newRow("product code 0") << false << 0 << "status_productNone";
    QTest::newRow("code without a name") << false << 200 << "status_productNone";
}

// Never "a N/A": the status line says what the unit is without a product name.
void TestApplicationCycle::unit_without_a_product_name_is_named_as_such() {
    QFETCH(bool, blank);
    QFETCH(int, type);
    QFETCH(QString, name_id);
    ImageGen::OtpOptions otp;
    otp.blank = blank;
    otp.type = quint8(type);
    start_with_unit(image("C1"), ImageGen::otp_block(otp));
    const QString name = settings.gui.text(name_id);
    QVERIFY(!name.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(status().contains(name), qPrintable(status()), 10000);
    QVERIFY2(!status().contains("N/A") && !status().contains("unknown."), qPrintable(status()));
    QVERIFY2(status().contains("Connected to a " + name), qPrintable(status()));
}

void TestApplicationCycle::unit_of_another_product_shows_the_connected_text() {
    ImageGen::OtpOptions otp;
    otp.type = 43;
    ImageGen::FirmwareOptions firmware;
    firmware.info.type = 43;
    firmware.info.name = "J9";
    start_with_unit(ImageGen::firmware_image(firmware), ImageGen::otp_block(otp));

    // Nothing answers the invalid product, so the connected text stays.
    QTRY_COMPARE_WITH_TIMEOUT(status(), settings.gui.text("status_devConn").arg("J9"), 10000);
    QVERIFY(status().contains("Connected to a J9."));
    QTest::qWait(100); // some more polls of the same unit
    QCOMPARE(status(), settings.gui.text("status_devConn").arg("J9"));
    QVERIFY(!mainWindow->installButton->isEnabled());
    QVERIFY(mainWindow->progressBar->isHidden());
    // The notice names the products this tool upgrades.
    QCOMPARE(notice(), settings.gui.text("notice_otherProduct").arg("J9").arg("Kal-40"));
}

void TestApplicationCycle::cleanup_returns_the_exit_code() {
    start_with_unit(image("C1"));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->installButton->isEnabled(), 10000);

    LogCapture log;
    QCOMPARE(GUI_cleanup(3), 3);
    QVERIFY(!sm_A);
    QVERIFY(!sm_B);
    QStringList shutdown;
    for (const QString& line : log.lines()) {
        if (line.contains("app.exec()") || line.contains("before deleting")) {
            shutdown << line;
        }
    }
    QCOMPARE(shutdown, (QStringList{"Info: app.exec() returns:  3",
                                    "Info: Waiting 2 s before deleting objects"}));
}

QTEST_MAIN(TestApplicationCycle)
#include "test_application_cycle.moc"
