// What a screen reader finds in the window, through Qt's accessibility interfaces: the
// order it reads, where each object lies, what a point hits, and what it is told as the
// notice, the status and the bar change. (That Orca speaks it is the screen-reader test's.)

#include "announcer.h"
#include "delivered_settings.h"
#include "design_scale.h"
#include "install_button.h"
#include "last_upgrade_line.h"
#include "main_window.h"
#include "notice_board.h"
#include "progress_bar.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(MainWindow::TextLayout)

namespace {

// Qt's accessibility cache owns the interface, so callers don't delete it. Asking twice for one
// object gives the same pointer, which is what lets the hit tests compare pointers.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString name_of(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name) : QString("<none>");
}

// The texts told for one source, in order.
struct ToldTexts {
    explicit ToldTexts(QWidget* source) {
        QObject::connect(Announcer::of(source), &Announcer::told,
                         [this, source](QWidget* from, const QString& text) {
                             if (from == source) {
                                 texts << text;
                             }
                         });
    }
    QStringList texts;
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private:
    Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window;

    void build(double scale, bool simulator,
               MainWindow::TextLayout layout = MainWindow::TextLayout::at_once) {
        set_design_scale(scale);
        window.reset(MainWindow_factory(&settings, nullptr, simulator, layout));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    // Runs after every test and every data row, also a failed one. The window goes before the
    // scale changes, and the next test starts without this one's scale.
    void cleanup() {
        window.reset();
        set_design_scale(0.0);
    }

    void the_tree_reads_as_the_window_data();
    void the_tree_reads_as_the_window();
    void every_extent_lies_inside_the_window_data();
    void every_extent_lies_inside_the_window();
    void a_point_hits_a_named_widget_or_nothing();
    void notices_are_told_once_and_cleared();
    void a_notice_cleared_in_the_same_pass_is_not_told();
    void the_status_tells_only_its_last_text();
    void the_last_upgrade_is_read_after_the_status();
    void the_bar_is_named_with_what_it_shows();
    void hidden_objects_have_no_name();
    void a_button_offered_again_is_told();
    void the_status_is_told_at_the_first_activation();
};

void TestAccessibility::the_tree_reads_as_the_window_data() {
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<MainWindow::TextLayout>("layout");
    QTest::newRow("unit") << false << MainWindow::TextLayout::at_once;
    QTest::newRow("simulator") << true << MainWindow::TextLayout::at_once;
    // As the program makes it: the labels are placed only at the first expose.
    QTest::newRow("laid out at the first expose")
        << false << MainWindow::TextLayout::at_first_expose;
}

void TestAccessibility::the_tree_reads_as_the_window() {
    QFETCH(bool, simulator);
    QFETCH(MainWindow::TextLayout, layout);
    build(1.0, simulator, layout);
    window->noticeLabel->setText("Several units are connected.");
    QAccessibleInterface* root = accessible(window.get());
    QCOMPARE(root->role(), QAccessible::Window);

    // Title and product, firmware version, notice, steps, button, bar, status, last upgrade.
    struct Expected {
        QAccessible::Role role;
        QString begins;
    };
    QVector<Expected> expected = {
        {QAccessible::StaticText, "Firmware upgrade"},
        {QAccessible::StaticText, "Firmware version:"},
        {QAccessible::StaticText, "Several units are connected."},
        {QAccessible::StaticText, "Follow the steps below"},
        {QAccessible::StaticText, "1. Disconnect power cable"},
        {QAccessible::StaticText, "2. Wait for 2 minutes"},
        {QAccessible::StaticText, "3. Press left"},
        {QAccessible::StaticText, "4. Connect USB cable"},
        {QAccessible::PushButton, "5. Click here to start upgrade"},
        {QAccessible::ProgressBar, QString()}, // hidden, no text
        {QAccessible::StatusBar, "The USB cable must have"},
        {QAccessible::StaticText, QString()}, // the unit's last upgrade: hidden, no text
    };
    if (simulator) {
        expected << Expected{QAccessible::StaticText, "Simulator mode"};
    }
    QStringList seen;
    for (int i = 0; i < root->childCount(); ++i) {
        seen << QString("%1 %2").arg(root->child(i)->role()).arg(name_of(root->child(i)));
    }
    QCOMPARE(root->childCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QAccessibleInterface* child = root->child(i);
        QVERIFY2(child->role() == expected[i].role && name_of(child).startsWith(expected[i].begins),
                 qPrintable(QString("child %1 of:\n").arg(i) + seen.join('\n')));
        QCOMPARE(child->parent(), root);
        QCOMPARE(root->indexOfChild(child), i);
    }
    // Product and revision read from the labels' text, without the markup.
    QVERIFY(name_of(root->child(0)).contains("Kal-40"));
    QVERIFY(!name_of(root->child(0)).contains("<span"));
    QVERIFY(name_of(root->child(1)).contains("C2"));
}

void TestAccessibility::every_extent_lies_inside_the_window_data() {
    QTest::addColumn<double>("scale");
    // A scale of 1 is 96 dpi, so 144 dpi is 144 / 96 = 1.5.
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
}

void TestAccessibility::every_extent_lies_inside_the_window() {
    QFETCH(double, scale);
    build(scale, true);
    QAccessibleInterface* root = accessible(window.get());
    // Interface rectangles are in screen coordinates, for the window and its children alike, so
    // they compare without mapping.
    const QRect inside = root->rect();
    QVERIFY(!inside.isEmpty());
    for (int i = 0; i < root->childCount(); ++i) {
        const QRect extent = root->child(i)->rect();
        if (root->child(i)->state().invisible) {
            // Qt gives what does not show no extent at all (the hidden bar, say).
            QVERIFY(extent.isEmpty() || inside.contains(extent));
            // An empty extent has to be accepted by itself above, because a rectangle never
            // contains a null one.
            continue;
        }
        // The failure text gives the position relative to the window's corner, so it reads the
        // same wherever the window was placed.
        QVERIFY2(inside.contains(extent), qPrintable(QString("%1: %2,%3 %4x%5 outside %6x%7")
                                                         .arg(name_of(root->child(i)).left(30))
                                                         .arg(extent.x() - inside.x())
                                                         .arg(extent.y() - inside.y())
                                                         .arg(extent.width())
                                                         .arg(extent.height())
                                                         .arg(inside.width())
                                                         .arg(inside.height())));
    }
    // The labels themselves too, also those a screen reader does not list.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QVERIFY2(window->rect().contains(label->geometry()), qPrintable(label->text()));
    }
}

void TestAccessibility::a_point_hits_a_named_widget_or_nothing() {
    build(1.0, true);
    QAccessibleInterface* root = accessible(window.get());
    const QRect area = root->rect();
    // Over the whole window: never an unnamed object such as the central widget, the
    // circle or the empty notice.
    for (int y = area.top(); y <= area.bottom(); y += 7) {
        for (int x = area.left(); x <= area.right(); x += 7) {
            // Takes screen coordinates, and null is a valid answer: nothing to read at that point.
            QAccessibleInterface* hit = root->childAt(x, y);
            QVERIFY2(!hit || !name_of(hit).isEmpty(), qPrintable(QString("%1,%2: role %3")
                                                                     .arg(x - area.x())
                                                                     .arg(y - area.y())
                                                                     .arg(hit ? hit->role() : 0)));
        }
    }
    // Mapped to the screen because childAt expects that. The two known points show that the scan
    // above can't pass merely by hitting nothing.
    const QPoint button =
        window->installButton->mapToGlobal(window->installButton->rect().center());
    QCOMPARE(root->childAt(button.x(), button.y()), accessible(window->installButton));
    const QPoint status = window->statusLabel->mapToGlobal(QPoint(5, 5));
    QCOMPARE(root->childAt(status.x(), status.y()), accessible(window->statusLabel));
    // Five pixels past the right edge lies outside the window, so no child may answer.
    QCOMPARE(root->childAt(area.right() + 5, area.top()), nullptr);
}

void TestAccessibility::notices_are_told_once_and_cleared() {
    build(1.0, false);
    QLabel* label = window->noticeLabel;
    NoticeBoard board(&settings.gui, label, "Kal-40");
    ToldTexts told(label);
    QAccessibleInterface* notice = accessible(label);
    QVERIFY(notice->state().invisible); // no notice yet

    // Every scan repeats the listing's issue; it is one notice.
    for (int scan = 0; scan < 3; ++scan) {
        board.on_scanning();
        board.on_listing_unusable(DFU::ListingIssue::several_units);
        QCoreApplication::processEvents();
    }
    const QString several = settings.gui.text("notice_severalUnits");
    QCOMPARE(told.texts, QStringList{several});
    QCOMPARE(name_of(notice), several);
    QVERIFY(!notice->state().invisible);

    // A unit selected: the notice goes, for the screen reader too.
    board.on_unit_selected("A", "1-1");
    QCoreApplication::processEvents();
    QCOMPARE(name_of(notice), QString());
    QVERIFY(notice->state().invisible);
    QCOMPARE(told.texts, QStringList{several});

    // The same notice again later is news again.
    board.on_listing_unusable(DFU::ListingIssue::several_units);
    board.on_firmware_matches("C2"); // not a listing issue: replaces it
    QCoreApplication::processEvents();
    QCOMPARE(told.texts, (QStringList{several, settings.gui.text("notice_verified").arg("C2")}));
}

void TestAccessibility::a_notice_cleared_in_the_same_pass_is_not_told() {
    build(1.0, false);
    NoticeBoard board(&settings.gui, window->noticeLabel, "Kal-40");
    ToldTexts told(window->noticeLabel);
    board.on_listing_unusable(DFU::ListingIssue::several_units);
    board.on_unit_selected("A", "1-1");
    QCoreApplication::processEvents();
    QCOMPARE(told.texts, QStringList());
}

void TestAccessibility::the_status_tells_only_its_last_text() {
    build(1.0, false);
    QLabel* status = window->statusLabel;
    Announcer* announcer = Announcer::of(status);
    ToldTexts told(status);
    // A unit connected and its revision read at once are one announcement.
    status->setText(settings.gui.text("status_devConn").arg("Kal-40"));
    announcer->announce(status);
    status->setText(settings.gui.text("status_devRev").arg("Kal-40", "C1"));
    announcer->announce(status);
    QCoreApplication::processEvents();
    QCOMPARE(told.texts, QStringList{"Connected to a Kal-40 with firmware version C1"});
    QCOMPARE(announcer->announced(status), told.texts.last());
    QCOMPARE(accessible(status)->role(), QAccessible::StatusBar);
}

// The connected unit's last upgrade is told as it appears, read right after the status line,
// and neither told nor found once it is taken down.
void TestAccessibility::the_last_upgrade_is_read_after_the_status() {
    build(1.0, false);
    QLabel* line = window->lastUpgradeLabel;
    QVERIFY(line);
    QCOMPARE(window->readingOrder.indexOf(line),
             window->readingOrder.indexOf(window->statusLabel) + 1);
    ToldTexts told(line);
    upgrade::Attempt attempt;
    attempt.attempt_id = "6f1c0000-0000-4000-8000-000000000001";
    attempt.revision_before = "C1";
    attempt.revision_after = "C2";
    attempt.outcome = upgrade::Outcome::verified;
    attempt.write = DFU::WriteVerdict::written;
    attempt.ended_at = QDateTime(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
    const QString text = last_upgrade_text(settings.gui, QLocale("en_GB"), attempt, "Bench 3");

    show_last_upgrade(window.get(), text);
    QCoreApplication::processEvents();
    const QString spoken = "Last upgraded on 4 Jan 2027 at Bench 3: C1 → C2, verified.";
    QCOMPARE(told.texts, QStringList{spoken});
    QAccessibleInterface* root = accessible(window.get());
    const int status_index = root->indexOfChild(accessible(window->statusLabel));
    QCOMPARE(name_of(root->child(status_index + 1)), spoken);
    QVERIFY(!root->child(status_index + 1)->state().invisible);

    // The same line again, after the unit came back, is no news.
    show_last_upgrade(window.get(), text);
    QCoreApplication::processEvents();
    QCOMPARE(told.texts.size(), 1);

    show_last_upgrade(window.get(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(told.texts.size(), 1);
    QVERIFY(accessible(line)->state().invisible);
    QCOMPARE(name_of(accessible(line)), QString());
}

void TestAccessibility::the_bar_is_named_with_what_it_shows() {
    build(1.0, false);
    ProgressBar* bar = window->progressBar;
    ToldTexts told(bar);
    QAccessibleInterface* iface = accessible(bar);
    QAccessibleValueInterface* value = iface->valueInterface();
    QVERIFY(value);

    // Each phase is told as it begins; its percentages a screen reader follows by itself.
    bar->startAutoProgress("Upgrading firmware", 60.0, 5);
    QCoreApplication::processEvents();
    bar->showProgress("Erasing %p%", 28);
    QCoreApplication::processEvents();
    bar->showProgress("Erasing %p%", 29);
    QCoreApplication::processEvents();
    bar->showProgress("Writing %p%", 42);
    QCOMPARE(name_of(iface), QString("Writing 42%"));
    QCOMPARE(iface->text(QAccessible::Value), QString("Writing 42%"));
    QCOMPARE(value->currentValue().toInt(), 42);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCoreApplication::processEvents();
    bar->showProgress("Writing %p%", 43);
    bar->showProgress("Verifying %p%", 0);
    bar->showProgress("Verifying %p%", 10);
    QCoreApplication::processEvents();
    QCOMPARE(told.texts,
             (QStringList{"Upgrading firmware", "Erasing 28%", "Writing 42%", "Verifying 10%"}));
    told.texts.clear();

    // The ends of a run are told.
    bar->showEnd("Done. Disconnect USB cable.");
    QCoreApplication::processEvents();
    QCOMPARE(name_of(iface), QString("Done. Disconnect USB cable."));
    QCOMPARE(value->currentValue().toInt(), 100);
    bar->showFailure("Writing failed");
    QCoreApplication::processEvents();
    QCOMPARE(told.texts, (QStringList{"Done. Disconnect USB cable.", "Writing failed"}));
}

void TestAccessibility::hidden_objects_have_no_name() {
    build(1.0, false);
    // What the bar held last, and what it is given while hidden, are not read out.
    window->progressBar->showProgress("Writing %p%", 42);
    window->progressBar->hide();
    window->progressBar->setFormat("FW differs");
    QAccessibleInterface* root = accessible(window.get());
    int hidden = 0;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child->state().invisible) {
            ++hidden;
            QVERIFY2(name_of(child).isEmpty(), qPrintable(name_of(child)));
            QVERIFY2(child->text(QAccessible::Value).isEmpty(),
                     qPrintable(child->text(QAccessible::Value)));
        }
    }
    QCOMPARE(hidden, 3); // the empty notice, the bar and the empty last upgrade's line
}

void TestAccessibility::a_button_offered_again_is_told() {
    build(1.0, false);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    InstallButton* button = window->installButton;
    ToldTexts told(button);
    QStringList& told_for_button = told.texts;
    // The first offer moves the focus, which the reader speaks; the later ones are told.
    window->enableDownload();
    QCoreApplication::processEvents();
    QVERIFY(button->hasFocus());
    QCOMPARE(told_for_button, QStringList());
    window->enableDownload(); // offered still: no news
    window->disableDownload();
    QCoreApplication::processEvents();
    QCOMPARE(told_for_button, QStringList());
    window->enableDownload();
    QCoreApplication::processEvents();
    QCOMPARE(told_for_button, QStringList{settings.gui.text("8b2")});
}

void TestAccessibility::the_status_is_told_at_the_first_activation() {
    set_design_scale(1.0);
    window.reset(MainWindow_factory(&settings, nullptr, false));
    ToldTexts told(window->statusLabel);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_COMPARE(told.texts,
                 QStringList{"The USB cable must have a 'Type B' plug and a 'Type A' plug."});
    // Once: activated again, the reader speaks the window by itself.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    QCOMPARE(told.texts.size(), 1);
}

// Creates the QApplication before the test object, as widgets need one. The generated moc code is
// included below because the class is declared in this source file.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
