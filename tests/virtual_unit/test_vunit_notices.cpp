// The notice line end to end in real mode: the program's bundled dfu-util against the virtual
// unit, on a private X display, one row per situation the window must explain. Each row is
// checked on screen (the widgets' state through the window probe) and leaves a screenshot.

#include "app_under_test.h"
#include "firmware_image.h"
#include "shown_window.h"
#include "vunit_bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

Q_DECLARE_METATYPE(ShownWindow)

namespace {

const int wait_ms = 60000;

QByteArray program_image() {
    QFile file(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/firmware.bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The unit's firmware: "C1" (needs the upgrade), "program" (the program's own image),
// "changed" (C2 with one byte changed), "J9" (another product's).
QByteArray firmware(const QString& kind) {
    ImageGen::FirmwareOptions options;
    if (kind == "program") {
        return program_image();
    }
    if (kind == "C1") {
        options.info.revision = "C1";
    } else if (kind == "changed") {
        options.change_byte_at = 0x20000;
    } else if (kind == "J9") {
        options.info.type = 43;
        options.info.revision = "A3";
        options.info.name = "J9";
    }
    return ImageGen::firmware_image(options);
}

QString revision_status(const QString& revision) {
    return shown_settings_text("status_devRev",
                               {"Kal-40", settings_text("revision_onUnit", {revision})});
}
// The status line without a unit, as it agrees with the notice.
QString no_unit(const QString& id) {
    return shown_settings_text(id);
}

} // namespace

class TestVunitNotices : public QObject {
    Q_OBJECT

private:
    VunitBench bench;
    QScopedPointer<AppUnderTest> app;
    QString working_dir; // the program's, once a step has looked it up

    bool vunit(const QStringList& arguments) {
        const auto done = bench.vunit(arguments);
        if (done.exit_code != 0) {
            qWarning().noquote() << "velanto-vunit" << arguments << done.output << done.error;
        }
        return done.exit_code == 0;
    }

    bool make_unit(const QString& kind, const QString& otp, int return_delay_ms,
                   const QString& serial = QString(), const QStringList& extra = {}) {
        if (!bench.write_file("unit_image.bin", firmware(kind))) {
            return false;
        }
        QStringList arguments = {"make", "--firmware", bench.file("unit_image.bin"),
                                 "--return-delay-ms", QString::number(return_delay_ms)};
        arguments << (otp == "blank" ? QStringList{"--otp-blank"} : QStringList{"--otp-type", otp});
        if (!serial.isEmpty()) {
            arguments << "--serial" << serial;
        }
        return vunit(arguments + extra);
    }

    // How often dfu-util has looked at the bus so far.
    int bus_runs() const {
        static const QRegularExpression runs(": (\\d+) dfu-util run");
        const QRegularExpressionMatch match = runs.match(bench.vunit({"status"}).output);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    bool wait_for_log(const QString& fragment) {
        if (app->wait_for_log(fragment, wait_ms) >= 0) {
            return true;
        }
        qWarning().noquote() << "no" << fragment << "in:\n" + app->log().join('\n');
        return false;
    }

    // One step of a row.
    bool act(const QString& step) {
        if (step == "click") {
            return wait_for_log("SM_B: entered B2") && app->click_install_button();
        }
        if (step == "detach-when-verifying") {
            // The worker sleeps one poll between the read and the verifying upload.
            return wait_for_log("SM_B: entered B4") && vunit({"detach"});
        }
        if (step == "swap-before-download") {
            // The bus is held while the click and the swap are made, so that the listing
            // before the download sees the other unit however long they take.
            if (!wait_for_log("SM_B: entered B2") || !vunit({"hold-bus"})) {
                return false;
            }
            const bool clicked = app->click_install_button();
            const bool swapped = make_unit("C1", "3", 500, "0123456789AB");
            return vunit({"release-bus"}) && clicked && swapped;
        }
        if (step == "stall-information-block-after-write") {
            return wait_for_log("Notice: " + settings_text("notice_written")) &&
                   vunit({"fault", "stall", "--alt", "0"});
        }
        if (step == "unplug-after-notice") {
            return wait_for_log("Notice: " + settings_text("notice_readFailed")) &&
                   vunit({"detach"});
        }
        if (step == "several-passes") {
            // The unit is read again at every pass: a few passes must show no second notice.
            if (!wait_for_log("Notice: " + settings_text("notice_readFailed"))) {
                return false;
            }
            const int runs = bus_runs();
            QElapsedTimer timer;
            timer.start();
            while (bus_runs() < runs + 8 && timer.elapsed() < wait_ms) {
                QThread::msleep(50);
            }
            return bus_runs() >= runs + 8;
        }
        if (step == "tool-not-executable") {
            // As from a folder that allows no programs to run: the tool's copy of dfu-util,
            // whose path the log names, may no longer be executed.
            static const QRegularExpression made(
                "Changing file permissions to make it executable: \"(.+)\"");
            if (!wait_for_log("Result of execution test")) {
                return false;
            }
            const QRegularExpressionMatch match = made.match(app->log().join('\n'));
            return match.hasMatch() &&
                   QFile::setPermissions(match.captured(1), QFileDevice::ReadOwner);
        }
        if (step == "delete-working-files" || step == "delete-image-and-click") {
            // Something (a cleaner of /tmp, say) removes the tool's working files meanwhile.
            static const QRegularExpression made(
                "Changing file permissions to make it executable: \"(.+)/dfu-util\"");
            if (!wait_for_log("SM_B: entered B2")) {
                return false;
            }
            const QRegularExpressionMatch match = made.match(app->log().join('\n'));
            if (!match.hasMatch()) {
                return false;
            }
            working_dir = match.captured(1);
            if (step == "delete-image-and-click") {
                return QFile::remove(working_dir + "/firmware.bin") && app->click_install_button();
            }
            return QDir(working_dir).removeRecursively();
        }
        qWarning() << "unknown step" << step;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        QVERIFY2(program_image().size() > 2048, "the program's firmware.bin is missing");
        QVERIFY(bench.ready());
    }

    void cleanup() {
        app.reset();
        bench.vunit({"remove"});
        bench.vunit({"remove", "--unit", "2"});
    }

    void rows_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("otp");         // a type, or "blank"
        QTest::addColumn<int>("return_delay_ms"); // the unit's time away after a download
        QTest::addColumn<QStringList>("faults");  // velanto-vunit fault commands, before start
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<ShownWindow>("shown");

        const QString done = "Done. Disconnect USB cable.";
        QTest::newRow("offered") << "C1"
                                 << "3" << 500 << QStringList{} << QStringList{}
                                 << ShownWindow{"", revision_status("C1"), true, false, ""};
        QTest::newRow("read-fails") << "C1"
                                    << "3" << 500 << QStringList{"stall"} << QStringList{}
                                    << ShownWindow{settings_text("notice_readFailed"),
                                                   no_unit("status_devNoAnswer"), false, false, ""};
        // One USB error in the read of the information block of a unit that is current: told
        // as a failed read, never as a unit without firmware to be written, and read again at
        // the next pass, without unplugging, to its verification.
        QTest::newRow("info-block-read-fails")
            << "program"
            << "3" << 500 << QStringList{"stall --alt 0 --times 1"} << QStringList{}
            << ShownWindow{settings_text("notice_verified", {"C2"}), revision_status("C2"), false,
                           true, done};
        // A read of the information block that fails at every pass: one notice, never the
        // install.
        QTest::newRow("info-block-read-keeps-failing")
            << "program"
            << "3" << 500 << QStringList{"stall --alt 0"} << QStringList{"several-passes"}
            << ShownWindow{settings_text("notice_readFailed"), no_unit("status_devNoAnswer"), false,
                           false, ""};
        // Unplugged as the notice asks: the window no longer says that a unit is attached.
        QTest::newRow("read-fails-unplugged")
            << "C1"
            << "3" << 500 << QStringList{"stall"} << QStringList{"unplug-after-notice"}
            << ShownWindow{"", no_unit("status_noDev"), false, false, ""};
        // Another program has claimed the unit: in use, with no advice to disconnect it.
        QTest::newRow("unit-busy") << "C1"
                                   << "3" << 500 << QStringList{"busy"} << QStringList{}
                                   << ShownWindow{settings_text("notice_unitBusy"),
                                                  no_unit("status_devBusy"), false, false, ""};
        QTest::newRow("same-serial-two-ports")
            << "C1"
            << "3" << 500 << QStringList{"second-unit --serial 206D32A3524E"} << QStringList{}
            << ShownWindow{settings_text("notice_severalUnits"), no_unit("status_severalUnits"),
                           false, false, ""};
        QTest::newRow("several-units")
            << "C1"
            << "3" << 500 << QStringList{"second-unit"} << QStringList{}
            << ShownWindow{settings_text("notice_severalUnits"), no_unit("status_severalUnits"),
                           false, false, ""};
        QTest::newRow("no-serial") << "C1"
                                   << "3" << 500 << QStringList{"no-serial"} << QStringList{}
                                   << ShownWindow{settings_text("notice_unitNotReady"),
                                                  no_unit("status_devNotReady"), false, false, ""};
        QTest::newRow("access-denied")
            << "C1"
            << "3" << 500 << QStringList{"access-denied"} << QStringList{}
            << ShownWindow{settings_text("notice_accessDenied"), no_unit("status_devNoAccess"),
                           false, false, ""};
        QTest::newRow("other-product")
            << "J9"
            << "43" << 500 << QStringList{} << QStringList{}
            << ShownWindow{settings_text("notice_otherProduct", {"J9", "Kal-40"}),
                           shown_settings_text("status_devConn", {"J9"}), false, false, ""};
        QTest::newRow("blank-otp")
            << "C1"
            << "blank" << 500 << QStringList{} << QStringList{}
            << ShownWindow{settings_text("notice_blankOtp"),
                           shown_settings_text("status_devRevUnknown",
                                               {shown_settings_text("status_productNone")}),
                           false, false, ""};
        // Cut off after 600 bytes and away for long: the red bar and the failure stay in sight.
        QTest::newRow("write-fails")
            << "C1"
            << "3" << 120000 << QStringList{"vanish --after-bytes 600"} << QStringList{"click"}
            << ShownWindow{settings_text("notice_writeFailed"), no_unit("status_devGone"), false,
                           true, settings_text("progress_writeFailed")};
        // Back in its bootloader with the image cut short: offered again, the failure kept.
        QTest::newRow("written-in-part-back")
            << "C1"
            << "3" << 500 << QStringList{"vanish --after-bytes 600"} << QStringList{"click"}
            << ShownWindow{settings_text("notice_writeFailed"),
                           shown_settings_text("status_devRevUnknown", {"Kal-40"}), true, false,
                           ""};
        QTest::newRow("written") << "C1"
                                 << "3" << 120000 << QStringList{} << QStringList{"click"}
                                 << ShownWindow{settings_text("notice_written"),
                                                no_unit("status_devRestarted"), false, false, ""};
        // Written, and back with an information block that cannot be read: the failed read
        // takes the place of "written", and nothing is offered.
        QTest::newRow("written-then-unreadable")
            << "C1"
            << "3" << 500 << QStringList{}
            << QStringList{"click", "stall-information-block-after-write"}
            << ShownWindow{settings_text("notice_readFailed"), no_unit("status_devNoAnswer"), false,
                           false, ""};
        QTest::newRow("verified") << "program"
                                  << "3" << 500 << QStringList{} << QStringList{}
                                  << ShownWindow{settings_text("notice_verified", {"C2"}),
                                                 revision_status("C2"), false, true, done};
        QTest::newRow("differs") << "changed"
                                 << "3" << 500 << QStringList{} << QStringList{}
                                 << ShownWindow{settings_text("notice_differs"),
                                                revision_status("C2"), true, false, ""};
        QTest::newRow("left-during-verification")
            << "program"
            << "3" << 500 << QStringList{} << QStringList{"detach-when-verifying"}
            << ShownWindow{settings_text("notice_verifyInterrupted"), no_unit("status_devGone"),
                           false, false, ""};
        // The working copy's file may no longer be run, yet the tool runs its proven copy,
        // sealed in memory at the extraction, and reads the unit as ever.
        QTest::newRow("tool-file-not-executable")
            << "C1"
            << "3" << 500 << QStringList{} << QStringList{"tool-not-executable"}
            << ShownWindow{"", revision_status("C1"), true, false, ""};
        // The working files deleted meanwhile are told as the tool's own files gone, never as
        // a folder that allows no programs to run (WORKDIR: the working directory, known once
        // the program runs).
        QTest::newRow("working-files-deleted")
            << "C1"
            << "3" << 500 << QStringList{} << QStringList{"delete-working-files"}
            << ShownWindow{settings_text("notice_toolChanged", {"WORKDIR"}),
                           no_unit("status_noListing"), false, false, ""};
        // The tool's copy of the image gone before the click: nothing written, and the status
        // line never gives the cable hint beside that notice while the unit is read again.
        QTest::newRow("image-deleted-before-click")
            << "C1"
            << "3" << 500 << QStringList{} << QStringList{"delete-image-and-click"}
            << ShownWindow{
                   settings_text("notice_imageChangedBeforeWrite", {"WORKDIR/firmware.bin"}),
                   revision_status("C1"), true, false, ""};
        // Another unit in its place: nothing written, and the new unit is offered.
        QTest::newRow("unit-changed")
            << "C1"
            << "3" << 500 << QStringList{} << QStringList{"swap-before-download"}
            << ShownWindow{settings_text("notice_nothingWritten"), revision_status("C1"), true,
                           false, ""};
    }

    void rows() {
        QFETCH(QString, firmware);
        QFETCH(QString, otp);
        QFETCH(int, return_delay_ms);
        QFETCH(QStringList, faults);
        QFETCH(QStringList, steps);
        QFETCH(ShownWindow, shown);

        QVERIFY(make_unit(firmware, otp, return_delay_ms));
        for (const QString& fault : faults) {
            QVERIFY(vunit(QStringList{"fault"} + fault.split(' ')));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", VunitBench::tools_dir());
        environment.insert("VELANTO_VUNIT_DIR", bench.unit_dir());
        app.reset(new AppUnderTest({}, environment));
        QVERIFY(app->started());
        for (const QString& step : steps) {
            QVERIFY2(act(step), qPrintable(step));
        }
        shown.notice.replace("WORKDIR", working_dir);
        const bool unplugged = steps.contains("unplug-after-notice");
        if (!shown.notice.isEmpty()) {
            QVERIFY(wait_for_log("Notice: " + shown.notice));
        } else if (!unplugged) {
            QVERIFY(wait_for_log("SM_B: entered B2"));
        }
        const QString differs = wait_until_shown(*app, shown, wait_ms);
        QVERIFY2(differs.isEmpty(), qPrintable(differs + "\nlog:\n" + app->log().join('\n')));

        const QString shot =
            QDir::current().filePath(QString("notice-vunit-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(app->screenshot(shot));

        const QStringList notices = app->log().filter(QRegularExpression("^Notice: "));
        if (unplugged) {
            QCOMPARE(notices, QStringList{"Notice: " + settings_text("notice_readFailed")});
        } else if (shown.notice.isEmpty()) {
            QCOMPARE(notices, QStringList());
        } else {
            QCOMPARE(notices.count("Notice: " + shown.notice), 1);
        }
        const QString tag = QTest::currentDataTag();
        if (tag == "info-block-read-fails") {
            // The failed read was told before the unit's second read verified it.
            QCOMPARE(notices.first(), "Notice: " + settings_text("notice_readFailed"));
        }
        if (tag == "unit-changed" || tag.startsWith("info-block-read") || tag == "unit-busy" ||
            tag == "image-deleted-before-click") {
            // Nothing reached a unit.
            QCOMPARE(app->log().filter("\"0x08000000:leave\", \"-D\"").size(), 0);
        }
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // The bundled dfu-util's own progress, as the bar shows it: erase, write, then the
    // verifying upload, each phase rising, and the verified unit at the end.
    void progress_follows_the_transfer() {
        // At the real part's pace every phase stays on screen long enough to be seen between
        // two looks at the window.
        QVERIFY(make_unit("C1", "3", 500, QString(), {"--timing", "stm32f4-typical"}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", VunitBench::tools_dir());
        environment.insert("VELANTO_VUNIT_DIR", bench.unit_dir());
        app.reset(new AppUnderTest({}, environment));
        QVERIFY(app->started());
        QVERIFY(act("click"));

        const QString done = "Done. Disconnect USB cable.";
        QStringList seen; // the bar's texts, each change once
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(done) && timer.elapsed() < 120000) {
            const QJsonObject state = app->window_state();
            const QString text = state.value("bar_text").toString();
            if (state.value("bar_visible").toBool() && (seen.isEmpty() || seen.last() != text)) {
                seen << text;
            }
            QThread::msleep(20);
        }
        QVERIFY2(seen.contains(done), qPrintable(seen.join(" | ")));
        qInfo().noquote() << "The bar showed:" << seen.join(" | ");
        const QRegularExpression report("^(Erasing|Writing|Verifying) (\\d+)%$");
        QStringList phases;
        for (const QString& text : seen) {
            const QRegularExpressionMatch match = report.match(text);
            if (match.hasMatch() && !phases.contains(match.captured(1))) {
                phases << match.captured(1);
            }
        }
        QCOMPARE(phases, QStringList({"Erasing", "Writing", "Verifying"}));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_MAIN(TestVunitNotices)
#include "test_vunit_notices.moc"
