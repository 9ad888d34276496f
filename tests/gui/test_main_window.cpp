/*
 * Checks the main window from outside: its layout, labels, fonts, scaling, keyboard handling, stop
 * question and the abort on settings without a status text. Most cases fix the design scale, load
 * settings, build a window with MainWindow_factory and compare what it then holds with numbers
 * worked out by hand. The abort cases cannot run in the test's own process, so main() doubles as
 * the entry of a child process: when a child case is named it goes to run_child instead of the
 * tests. The design scale is state shared by the whole process and has to be set before a window
 * is built, which init() and cleanup() do around each case.
 */
#include "child_process.h"
#include "circle.h"
#include "delivered_settings.h"
#include "design_scale.h"
#include "install_button.h"
#include "log_capture.h"
#include "main_window.h"
#include "progress_bar.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>
#include <memory>

namespace {

// The window's labels made from label entries, in creation order (the notice label has its
// own tests).
QList<QLabel*> labels_of(const MainWindow& window) {
    // Only direct children are taken, so the labels inside an open message box, which lie a level
    // deeper, are not counted as the window's own.
    QList<QLabel*> labels = window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    labels.removeAll(window.noticeLabel);
    labels.removeAll(window.lastUpgradeLabel);
    return labels;
}

// Gives the first label whose whole text is equal, markup included, or null. Many callers use the
// result without a check, so the text they ask for has to exist at that moment; a change of scale
// rewrites font sizes in markup and so changes what can be found.
QLabel* label_with_text(const MainWindow& window, const QString& text) {
    for (QLabel* label : labels_of(window)) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// Parses a JSON string into settings for one device type. The revision is fixed at "7.0", as the
// cases built on this look at other things.
Settings::Settings settings_from(const char* json, Device::Type type = Device::MORV) {
    Settings::Settings settings;
    settings.gui = Settings::GUI(json);
    settings.desired_type = type;
    settings.desired_revision = "7.0";
    return settings;
}

// Special cases of the label rules, one entry each.
const char* const fixture = R"({"labels": [
    {"id": "status_noDev", "text": "first status", "position": {"x": 10, "y": 20}},
    {"id": "empty", "text": "", "position": {"x": 5, "y": 5}},
    {"id": "edge", "text": "at the edge", "position": {"x": 0, "y": 50}},
    {"id": "lines", "text": "a\nb\nc\nd\ne", "position": {"x": 1, "y": 1}, "white": false},
    {"id": "2", "text": "Product: %1", "position": {"x": 3, "y": 3}},
    {"id": "3", "text": "three"},
    {"id": "4_hdr", "text": "header"},
    {"id": "family", "text": "in a family", "font": "Serif"},
    {"id": "big", "text": "big", "size": 20},
    {"id": "hidden", "text": "not made", "create": false},
    {"id": "8b2", "text": "Go", "create": false},
    {"id": "status_noDev", "text": "second status", "position": {"x": 11, "y": 21}}
]})";

// The text called white is a light grey, 175 in each channel, and is what an entry without a
// "white" key gets.
const QColor white_text(175, 175, 175);
const QColor black_text(Qt::black);

// The colour a label's text shows in, plain or rich.
QColor text_color(const QLabel* label) {
    // Read from the palette because the labels carry their colour there and not in a style sheet.
    return label->palette().color(QPalette::WindowText);
}

// Cases run in a child process: building a window from settings without a status text.
int run_child(const QByteArray& name) {
    // No test slot runs in the child, so init() does not set the scale and it has to be done here.
    set_design_scale(1.0);
    Settings::Settings settings;
    if (name == "missing_status") {
        settings = settings_from(R"({"labels": [{"id": "5", "text": "x"}]})");
    } else if (name == "empty_status") {
        settings = settings_from(R"({"labels": [{"id": "status_noDev", "text": ""}]})");
    } else if (name == "not_json") {
        settings = settings_from("no json here");
    } else {
        // An unknown name ends the child normally with 3. The parent expects a crash, so a
        // misspelt case fails there instead of passing unnoticed.
        return 3;
    }
    // With any of the settings above the process is expected to end inside this call. The line
    // printed after it is the proof that it did not.
    MainWindow_factory(&settings, nullptr, false);
    std::printf("window built\n");
    return 0;
}

} // namespace

// QtTest runs the private slots as cases. A slot ending in _data fills the table for the slot of
// the same name without that ending, and init() and cleanup() run around every row, not just once
// per function.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Scale 1.0 makes the expected pixels the same on every screen; 0.0 afterwards hands the
    // choice back to the screen's own factor.
    void init() { set_design_scale(1.0); }
    void cleanup() { set_design_scale(0.0); }

    void bare_window();
    void delivered_layout_at_scale_1();
    void delivered_labels_data();
    void delivered_labels();
    void label_rules_of_the_fixture();
    void label_fonts();
    void product_name_in_label_2_data();
    void product_name_in_label_2();
    void no_status_label_when_its_entry_is_not_created();
    void geometry_at_scale_1_5();
    void a_smaller_scale_shrinks_every_part();
    void font_sizes_in_markup_data();
    void font_sizes_in_markup();
    void download_mode_slots();
    void keys_data();
    void keys();
    void stop_question_data();
    void stop_question();
    void the_offered_button_has_the_focus_and_the_keys_still_work();
    void settings_without_status_text_end_the_process_data();
    void settings_without_status_text_end_the_process();
};

void TestMainWindow::bare_window() {
    // The window keeps the address of the settings, as the comparison below shows. They are
    // therefore declared before the window in each case, so that they are destroyed after it.
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    LogCapture messages;
    // The constructor alone gives a window without labels, button, bar or status label. Those
    // parts come from MainWindow_factory, which the other cases use.
    MainWindow window(&settings);
    QCOMPARE(window.settings, &settings);
    QVERIFY(window.centralWidget());
    QCOMPARE(window.centralWidget()->parent(), &window);
    // No style sheet: it would put every widget of the window on Qt's slow styling path.
    QCOMPARE(window.styleSheet(), QString());
    QCOMPARE(window.backgroundPicture(), QString("background.jpg"));
    QCOMPARE(window.scale, 1.0);
    QCOMPARE(window.statusLabel, nullptr);
    QCOMPARE(window.installButton, nullptr);
    QCOMPARE(window.progressBar, nullptr);
    QVERIFY(!window.downloadMode);
    QVERIFY(labels_of(window).isEmpty());
    QCOMPARE(window.size(), QSize(665, 517));

    // Without a button only the mode itself is logged.
    window.enableDownload();
    // The whole log is compared, so this also shows that building the bare window logged nothing.
    QCOMPARE(messages.lines(), QStringList({"Info: Download  enabled"}));

    set_design_scale(0.0); // the screen's factor: its logical dpi over 96
    MainWindow screen_window(&settings);
    QCOMPARE(screen_window.scale, QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 96.0);
}

void TestMainWindow::delivered_layout_at_scale_1() {
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    LogCapture messages;
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));

    QCOMPARE(window->size(), QSize(665, 517));
    // Minimum and maximum are the same size, so the user cannot resize the window.
    QCOMPARE(window->minimumSize(), QSize(665, 517));
    QCOMPARE(window->maximumSize(), QSize(665, 517));
    // Its frame where the centred window's top-left would be, then 50 down as far as the
    // screen's bottom allows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Centring uses the full screen, while the lower limit below uses the available area, which
    // leaves out such things as a task bar. QRect::bottom() is the last row inside, hence the
    // added 1: for an area of rows 0 to 1079 a frame 550 high may start at 530 at the lowest.
    const QRect centred =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(665, 517), screen->geometry());
    const QRect frame = window->frameGeometry();
    QCOMPARE(frame.topLeft(), QPoint(centred.left(), std::min(centred.top() + 50,
                                                              screen->availableGeometry().bottom() +
                                                                  1 - frame.height())));
    QVERIFY(window->isVisible());

    QVERIFY(window->installButton);
    QCOMPARE(window->installButton->parent(), window.get());
    QCOMPARE(window->installButton->text(), QString("5. Click here to start upgrade"));
    QVERIFY(!window->installButton->isEnabled());
    QCOMPARE(window->installButton->geometry(), QRect(207, 417, 250, 40));

    QVERIFY(window->progressBar);
    QCOMPARE(window->progressBar->parent(), window.get());
    QVERIFY(window->progressBar->isHidden());
    // The bar has exactly the button's rectangle and starts hidden, so it can take the button's
    // place during an upgrade.
    QCOMPARE(window->progressBar->geometry(), QRect(207, 417, 250, 40));

    const QList<Circle*> circles = window->findChildren<Circle*>();
    QCOMPARE(circles.size(), 1);
    // Centre (298, 290) with radius 20: 298 - 20 = 278 and 290 - 20 = 270, in a square of 40.
    QCOMPARE(circles[0]->geometry(), QRect(278, 270, 40, 40));
    QVERIFY(circles[0]->isVisible());

    QVERIFY(window->statusLabel);
    QCOMPARE(window->statusLabel->pos(), QPoint(37, 475));
    QCOMPARE(window->statusLabel->text(), settings.gui.text("status_noDev"));
    QCOMPARE(text_color(window->statusLabel), white_text);
    QCOMPARE(window->statusLabel->styleSheet(), QString());

    // The revision says that it is the one in this tool, in the settings' words.
    QLabel* revision =
        label_with_text(*window, "<span style=\"font-size:20pt\">\nFirmware version:\n<br>\n" +
                                     settings.gui.text("revision_inTool").arg("1.2.3") + "</span>");
    QVERIFY(revision);
    QCOMPARE(revision->geometry().topLeft(), QPoint(400, 32));
    QCOMPARE(revision->width(), 228);
    QCOMPARE(revision->alignment(), Qt::AlignRight | Qt::AlignTop);
    // The text holds three line feeds, which makes four lines. The <br> adds none of its own to
    // the count.
    QCOMPARE(revision->height(), QFontMetrics(revision->font()).height() * 4);

    // The logged text still has %1 in it, so the width is overridden before the revision is filled
    // in.
    QVERIFY(messages.lines().contains(
        "Info: Overriding width to  228 for text: \"<span style=\\\"font-size:20pt\\\">\\n"
        "Firmware version:\\n<br>\\n%1</span>\""));
    // Building switches the download mode once, to off. A second switch on the way would show up
    // here as another line.
    QCOMPARE(messages.lines().filter("downloadMode").size(), 1);
    QVERIFY(messages.lines().contains("Info: MainWindow downloadMode: setEnabled false"));
    QVERIFY(messages.lines().contains("Info: Download  disabled"));
}

void TestMainWindow::delivered_labels_data() {
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<QStringList>("texts");

    const Settings::GUI gui = delivered_settings(Device::MORV, "1.2.3").gui;
    QStringList texts;
    // The ids stand in the order in which their labels are expected to be created, since the case
    // compares the lists element by element.
    for (const char* id : {"5", "7a", "7b", "7c", "9", "status_noDev"}) {
        texts << gui.text(id);
    }
    QTest::newRow("real device") << false << texts;
    // This appends to texts itself. It must come after the "real device" row, which has by then
    // stored its own copy of the six texts; the other way round both rows would expect the
    // simulator line.
    QTest::newRow("simulator") << true << (texts << "Simulator mode");
}

void TestMainWindow::delivered_labels() {
    QFETCH(bool, simulator);
    QFETCH(QStringList, texts);
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, simulator));

    const QList<QLabel*> labels = labels_of(*window);
    // Two heading labels and the six texts of the table make 8, and the simulator line makes 9.
    QCOMPARE(labels.size(), simulator ? 9 : 8);
    QVERIFY(labels[0]->text().contains("<span style=\"font-weight:bold\">Kal-40 Zephyx</span>"));
    QCOMPARE(labels[0]->pos(), QPoint(37, 32));
    QCOMPARE(labels[0]->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QStringList rest;
    // Starts at 2 because label 0 names the product and label 1 shows the revision; both are
    // aligned to the top, unlike the rest, which are centred vertically.
    for (int i = 2; i < labels.size(); ++i) {
        rest << labels[i]->text();
        QVERIFY(labels[i]->isVisible());
        QCOMPARE(labels[i]->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    QCOMPARE(rest, texts);

    QLabel* steps = label_with_text(*window, "Follow the steps below\nto upgrade your product.");
    QCOMPARE(steps->pos(), QPoint(37, 270));
    // One line feed in the text, so two lines of the font's height.
    QCOMPARE(steps->height(), QFontMetrics(steps->font()).height() * 2);
    if (simulator) {
        // The simulator line is created after the labels from the entries, so it is the last one.
        QCOMPARE(labels.last()->pos(), QPoint(480, 407));
    }
}

void TestMainWindow::label_rules_of_the_fixture() {
    const Settings::Settings settings = settings_from(fixture);
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QStringList texts;
    for (QLabel* label : labels_of(*window)) {
        texts << label->text();
    }
    // No label for an empty text nor for an entry not to be created.
    QCOMPARE(texts,
             QStringList({"first status", "at the edge", "a\nb\nc\nd\ne", "Product: Kal-40 Zephyx",
                          "three", "header", "in a family", "big", "second status"}));
    // The "8b2" entry is marked as not to be created, and then its text goes to the install button
    // instead of a label.
    QCOMPARE(window->installButton->text(), QString("Go"));

    // The last label of the id is the status label.
    QCOMPARE(window->statusLabel, label_with_text(*window, "second status"));
    QCOMPARE(window->statusLabel->pos(), QPoint(11, 21));

    // Both coordinates must be greater than 0 to move a label.
    QCOMPARE(label_with_text(*window, "at the edge")->pos(), QPoint(0, 0));
    QCOMPARE(label_with_text(*window, "three")->pos(), QPoint(0, 0));

    // Every line feed counts as a line; the width is the whole text's advance.
    QLabel* lines = label_with_text(*window, "a\nb\nc\nd\ne");
    const QFontMetrics metrics(lines->font());
    // Four line feeds give five lines. The advance is taken over all five letters as one run, so
    // the label is wider than its widest line.
    QCOMPARE(lines->size(),
             QSize(metrics.horizontalAdvance("a\nb\nc\nd\ne"), 5 * metrics.height()));
    QCOMPARE(text_color(lines), black_text);
    QCOMPARE(text_color(label_with_text(*window, "three")), white_text);

    QCOMPARE(label_with_text(*window, "three")->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QLabel* header = label_with_text(*window, "header");
    // The id "4_hdr" is treated like the revision label: aligned to the right and the top, with
    // the fixed width of 228 at scale 1.
    QCOMPARE(header->alignment(), Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(header->width(), 228);
}

void TestMainWindow::label_fonts() {
    const Settings::Settings settings = settings_from(fixture);
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    // The label "three" names neither a font nor a size, so it shows what a label inherits and
    // serves as the reference for the other two.
    const QFont inherited = label_with_text(*window, "three")->font();

    const QFont family = label_with_text(*window, "in a family")->font();
    QCOMPARE(family.family(), QString("Serif"));
    // A "font" key changes the family alone. The size stays in points, as an unset point size
    // would read as -1 here.
    QCOMPARE(family.pointSizeF(), inherited.pointSizeF());
    QCOMPARE(family.weight(), inherited.weight());

    const QFont big = label_with_text(*window, "big")->font();
    // A "size" is given for a screen of 110 dots per inch and converted by the real density: at
    // 110 dpi the value is exactly 20 pixels, and it grows in proportion on a denser screen.
    const int expected_pixels =
        design_trunc(20 * QGuiApplication::primaryScreen()->physicalDotsPerInch() / 110.0);
    QCOMPARE(big.pixelSize(), expected_pixels);
    QCOMPARE(big.family(), inherited.family());
}

void TestMainWindow::product_name_in_label_2_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // The type goes through the table as an int, which lets the second row use 77, a number
    // without a product name. There %1 is replaced by nothing and the label is still made; in the
    // first row it becomes two names parted by a line break.
    QTest::newRow("rich full name")
        << int(Device::GUSK) << "Product: Velanto L60 Extra<br>Velanto L60";
    QTest::newRow("not in the table") << 77 << "Product: ";
}

void TestMainWindow::product_name_in_label_2() {
    QFETCH(int, type);
    QFETCH(QString, text);
    const Settings::Settings settings =
        settings_from(R"({"labels": [{"id": "status_noDev", "text": "s"},
                                      {"id": "2", "text": "Product: %1"}]})",
                      Device::Type(type));
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QVERIFY(label_with_text(*window, text));
}

void TestMainWindow::no_status_label_when_its_entry_is_not_created() {
    // The status entry has a text, so the window is built and the process goes on, but with
    // "create" false there is no label to point to and statusLabel stays null.
    const Settings::Settings settings = settings_from(
        R"({"labels": [{"id": "status_noDev", "text": "s", "create": false},
                       {"id": "8b2", "text": "later", "create": true}]})");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, true));
    QCOMPARE(window->statusLabel, nullptr);
    // Created "8b2" entries are ordinary labels; the button keeps no text.
    QVERIFY(label_with_text(*window, "later"));
    QVERIFY(window->installButton->text().isEmpty());
}

void TestMainWindow::geometry_at_scale_1_5() {
    set_design_scale(1.5);
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, true));
    QCOMPARE(window->scale, 1.5);
    // Sizes are cut off, not rounded: 665 * 1.5 = 997.5 gives 997 and 517 * 1.5 = 775.5 gives 775.
    // The button's corner follows the same rule, 207 * 1.5 = 310.5 giving 310.
    QCOMPARE(window->minimumSize(), QSize(997, 775));
    QCOMPARE(window->maximumSize(), QSize(997, 775));
    QCOMPARE(window->installButton->geometry(), QRect(310, 625, 375, 60));
    QCOMPARE(window->progressBar->geometry(), QRect(310, 625, 375, 60));
    // Positions round, halves away from zero: 37 * 1.5 = 55.5, 475 * 1.5 = 712.5.
    QCOMPARE(window->statusLabel->pos(), QPoint(56, 713));
    // Labels round: 407 * 1.5 = 610.5 gives 611, where the cutting rule of the button would give
    // 610.
    QCOMPARE(label_with_text(*window, "Simulator mode")->pos(), QPoint(720, 611));
    // The revision says that it is the one in this tool, in the settings' words.
    QLabel* revision =
        label_with_text(*window, "<span style=\"font-size:20pt\">\nFirmware version:\n<br>\n" +
                                     settings.gui.text("revision_inTool").arg("1.2.3") + "</span>");
    QCOMPARE(revision->pos(), QPoint(600, 48));
    QCOMPARE(revision->width(), 342);
    // Centre (447, 435), radius 30; the pen 7.5 truncates to 7.
    const QList<Circle*> circles = window->findChildren<Circle*>();
    QCOMPARE(circles[0]->geometry(), QRect(417, 405, 60, 60));
    QCOMPARE(circles[0]->data().pen_width, 7);
}

// Where the window does not fit it takes a smaller factor than the screen asks: every part
// moves and shrinks with it, fonts and the sizes in the labels' markup too.
void TestMainWindow::a_smaller_scale_shrinks_every_part() {
    // The scale set here is the screen's factor for the fonts: the window is built at 1.5, and its
    // font factor is later the ratio of its own scale to this one.
    set_design_scale(1.5);
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, true));
    // Three screen pixels for two of the picture: the one drawn at twice the size.
    QCOMPARE(window->backgroundPicture(), QString("background@2x.png"));
    QLabel* step = label_with_text(*window, "1. Disconnect power cable");
    QVERIFY(step);
    const double points = step->font().pointSizeF();
    // Shown and given a status text before the change, to see that scaling neither hides the bar
    // nor loses a text set after building.
    window->progressBar->show(); // a running upgrade
    window->setStatusText(settings.gui.text("status_devConn"));

    window->setScale(1.2);
    // 1.2 / 1.5 = 0.8: fonts were already right for 1.5, so they shrink by the ratio and not by
    // 1.2 itself.
    QVERIFY(qFuzzyCompare(window->fontScale(), 0.8));
    QCOMPARE(window->size(), QSize(798, 620));
    // Cut off as before: 207 * 1.2 = 248.4 gives 248 and 417 * 1.2 = 500.4 gives 500, while 250
    // and 40 come out whole as 300 and 48.
    QCOMPARE(window->installButton->geometry(), QRect(248, 500, 300, 48));
    QCOMPARE(window->progressBar->geometry(), QRect(248, 500, 300, 48));
    QVERIFY(window->progressBar->isVisible());
    QCOMPARE(window->statusLabel->pos(), QPoint(44, 570));
    QCOMPARE(label_with_text(*window, "Simulator mode")->pos(), QPoint(576, 488));
    QCOMPARE(window->noticeLabel->geometry(), QRect(44, 168, 255, 146));
    const QList<Circle*> circles = window->findChildren<Circle*>();
    // The centre rounds: 298 * 1.2 = 357.6 gives 358, less the radius 24 is 334. Vertically 290 *
    // 1.2 = 348 gives 324.
    QCOMPARE(circles[0]->geometry(), QRect(334, 324, 48, 48));
    QCOMPARE(circles[0]->data().pen_width, 6);
    QCOMPARE(window->backgroundPicture(), QString("background.jpg"));

    // The label found before the change is used again, as setScale alters the widgets in place and
    // does not build new ones.
    QVERIFY(qFuzzyCompare(step->font().pointSizeF(), points * 0.8));
    QVERIFY(qFuzzyCompare(window->installButton->font().pointSizeF(), points * 0.8));
    QVERIFY(qFuzzyCompare(window->noticeLabel->font().pointSizeF(), 8.0));
    // Taken by its index because its markup has just been rewritten and the original text would no
    // longer find it.
    QLabel* revision = labels_of(*window)[1];
    QCOMPARE(revision->pos(), QPoint(480, 38));
    // The width is cut off, 228 * 1.2 = 273.6 giving 273, while the position above rounds, 32 *
    // 1.2 = 38.4 giving 38.
    QCOMPARE(revision->width(), 273);
    // 20 * 0.8, written with two decimals.
    QVERIFY2(revision->text().contains("font-size:16.00pt"), qPrintable(revision->text()));
    // The status text set before the change, and one set after it.
    QVERIFY2(window->statusLabel->text().contains("font-size:7.20pt"),
             qPrintable(window->statusLabel->text()));
    window->setStatusText(settings.gui.text("status_noDev"));
    QCOMPARE(window->statusLabel->text(),
             with_scaled_font_sizes(settings.gui.text("status_noDev"), 0.8));

    // Back at the screen's factor everything is as built.
    window->setScale(1.5);
    QCOMPARE(window->size(), QSize(997, 775));
    // The text has to come back character for character, which works only if each scaling starts
    // from the text as it was set. Scaling the scaled markup back would leave sizes such as
    // "20.00pt" where "20pt" stood.
    QCOMPARE(window->statusLabel->text(), settings.gui.text("status_noDev"));
    QCOMPARE(step->font().pointSizeF(), points);
    QCOMPARE(circles[0]->geometry(), QRect(417, 405, 60, 60));
}

void TestMainWindow::font_sizes_in_markup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("scaled");
    const QString two_spans =
        R"(<span style="font-size:20pt">a</span><span style="color:#000; font-size: 9.5 pt">b</span>)";
    // Each size is multiplied and written with two decimals, 9.5 * 0.5 giving 4.75, while the
    // blanks around it and the other style properties are left as they are.
    QTest::newRow("every span") << two_spans << 0.5
                                << R"(<span style="font-size:10.00pt">a</span>)"
                                   R"(<span style="color:#000; font-size: 4.75 pt">b</span>)";
    // Factor 1 must return the text untouched, without turning "20pt" into "20.00pt".
    QTest::newRow("factor 1") << two_spans << 1.0 << two_spans;
    // A size outside a tag is text for the reader and is not scaled.
    QTest::newRow("plain text") << "font-size:20pt" << 0.5 << "font-size:20pt";
    QTest::newRow("pixel sizes stay") << R"(<span style="font-size:20px">a</span>)" << 0.5
                                      << R"(<span style="font-size:20px">a</span>)";
}

void TestMainWindow::font_sizes_in_markup() {
    QFETCH(QString, text);
    QFETCH(double, factor);
    QFETCH(QString, scaled);
    QCOMPARE(with_scaled_font_sizes(text, factor), scaled);
}

void TestMainWindow::download_mode_slots() {
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    // The spy is attached after building, so the switch to off made by the factory is not among
    // the counted signals.
    QSignalSpy changed(window.get(), &MainWindow::downloadModeChanged);

    window->enableDownload();
    QVERIFY(window->downloadMode);
    QVERIFY(window->installButton->isEnabled());
    window->enableDownload(); // no change, still announced
    QCOMPARE(changed.count(), 2);
    window->disableDownload();
    QVERIFY(!window->downloadMode);
    QVERIFY(!window->installButton->isEnabled());
    QCOMPARE(changed.count(), 3);
}

namespace {

// What the window is in when a key is pressed.
enum class Situation {
    no_unit,   // nothing offered, nothing under way
    offered,   // a unit read and the install offered: the button has the focus
    upgrading, // a write runs, or a written unit waits for its return
};

// The window shown and active in the situation, as a user meets it.
std::unique_ptr<MainWindow> window_in(const Settings::Settings* settings, Situation situation) {
    std::unique_ptr<MainWindow> window(MainWindow_factory(settings, nullptr, false));
    // The window asks this function whether an upgrade runs. It holds its own copy of the
    // situation, because the parameter is gone once this function has returned.
    window->upgradeUnderWay = [situation] { return situation == Situation::upgrading; };
    window->activateWindow();
    // Keyboard focus exists only in an active window. If activation fails, null is returned and
    // the calling case fails on it, instead of sending keys that reach nobody.
    if (!QTest::qWaitForWindowActive(window.get())) {
        return nullptr;
    }
    if (situation == Situation::offered) {
        // Done after activation, so that the button can really receive the focus that comes with
        // the offer.
        window->enableDownload();
    }
    return window;
}

// Where the keyboard sends a key: the focused widget, else the window.
QWidget* key_target(MainWindow* window) {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : window;
}

} // namespace

// Lets QtTest carry the enum in a table column. The macro has to stand at global scope, which is
// why it follows the closed namespace.
Q_DECLARE_METATYPE(Situation)

void TestMainWindow::keys_data() {
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stops"); // finished() at once
    QTest::addColumn<bool>("asks");  // the stop question opens instead
    QTest::addColumn<int>("clicks"); // of the install button
    const int none = 0;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    struct Row {
        const char* name;
        int key;
        int modifiers;
        bool stops;
        bool asks;
        int clicks;
    };
    // Each entry becomes three rows, one per situation, so these ten and the four button rows
    // below give 34.
    const QList<Row> letters_and_stops = {
        {"A", Qt::Key_A, none, false, false, 0},
        {"Ctrl+A", Qt::Key_A, ctrl, false, false, 0},
        {"Shift+A", Qt::Key_A, shift, false, false, 0},
        {"B", Qt::Key_B, none, false, false, 0},
        {"Alt+C", Qt::Key_C, alt, false, false, 0},
        {"Escape", Qt::Key_Escape, none, true, false, 0},
        {"Shift+Escape", Qt::Key_Escape, shift, true, false, 0},
        {"Q", Qt::Key_Q, none, true, false, 0},
        {"Ctrl+Q", Qt::Key_Q, ctrl, true, false, 0},
        {"Alt+Q", Qt::Key_Q, alt, true, false, 0},
    };
    for (const Row& row : letters_and_stops) {
        QTest::newRow(qPrintable(QString("no unit, ") + row.name))
            << Situation::no_unit << row.key << row.modifiers << row.stops << false << 0;
        QTest::newRow(qPrintable(QString("offered, ") + row.name))
            << Situation::offered << row.key << row.modifiers << row.stops << false << 0;
        // In the middle of an upgrade a stop is asked first.
        QTest::newRow(qPrintable(QString("upgrading, ") + row.name))
            << Situation::upgrading << row.key << row.modifiers << false << row.stops << 0;
    }
    // The button's own keys press it where it is offered, and nothing elsewhere.
    QTest::newRow("no unit, Space")
        << Situation::no_unit << int(Qt::Key_Space) << none << false << false << 0;
    QTest::newRow("no unit, Return")
        << Situation::no_unit << int(Qt::Key_Return) << none << false << false << 0;
    QTest::newRow("offered, Space")
        << Situation::offered << int(Qt::Key_Space) << none << false << false << 1;
    QTest::newRow("offered, Return")
        << Situation::offered << int(Qt::Key_Return) << none << false << false << 1;
}

void TestMainWindow::keys() {
    QFETCH(Situation, situation);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stops);
    QFETCH(bool, asks);
    QFETCH(int, clicks);
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window = window_in(&settings, situation);
    QVERIFY(window);
    const bool offered = situation == Situation::offered;
    QSignalSpy finished(window.get(), &MainWindow::finished);
    QSignalSpy clicked(window->installButton, &QPushButton::clicked);

    QTest::keyClick(key_target(window.get()), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Return presses the button visibly, the click follows.
    QTRY_COMPARE(clicked.count(), clicks);
    QCOMPARE(finished.count(), stops ? 1 : 0);
    // stopQuestion() is null as long as no question is open.
    QCOMPARE(window->stopQuestion() != nullptr, asks);
    // No key but the machine's offer enables the button.
    QCOMPARE(window->installButton->isEnabled(), offered);
    if (asks) {
        QTRY_VERIFY(window->stopQuestion()->isVisible());
        // Asked once, however often the key is pressed meanwhile.
        QTest::keyClick(window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(window->findChildren<QMessageBox*>().size(), 1);
    }
}

void TestMainWindow::stop_question_data() {
    QTest::addColumn<QString>("answer"); // a button's text id, or a key
    QTest::addColumn<bool>("stops");
    QTest::newRow("Stop") << "stop_askStop" << true;
    QTest::newRow("Go on") << "stop_askContinue" << false;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Return") << "Return" << false;
}

void TestMainWindow::stop_question() {
    QFETCH(QString, answer);
    QFETCH(bool, stops);
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window = window_in(&settings, Situation::upgrading);
    QVERIFY(window);
    QSignalSpy finished(window.get(), &MainWindow::finished);
    LogCapture messages;
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // A guarded pointer, which turns null when the box is destroyed. The end of the case relies on
    // that to see that the question is gone and not merely hidden.
    QPointer<QMessageBox> question = window->stopQuestion();
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(question->windowTitle(), settings.gui.text("stop_askTitle"));
    QCOMPARE(question->text(), settings.gui.text("stop_askText"));
    QStringList texts;
    for (const QAbstractButton* button : question->buttons()) {
        texts << button->text();
    }
    // Both lists are sorted so that the order in which the box keeps its buttons does not matter.
    texts.sort();
    QStringList expected = {settings.gui.text("stop_askStop"),
                            settings.gui.text("stop_askContinue")};
    expected.sort();
    QCOMPARE(texts, expected);

    if (answer == "Escape" || answer == "Return") {
        // The focus reaches the box some time after it is shown. Without this wait the key could
        // still go to the main window behind it.
        QTRY_VERIFY(QApplication::focusWidget() &&
                    QApplication::focusWidget()->window() == question.data());
        // Both keys mean going on: neither may end an upgrade by accident, so only the stop button
        // itself confirms.
        QTest::keyClick(QApplication::focusWidget(),
                        answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
    } else {
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : question->buttons()) {
            if (button->text() == settings.gui.text(answer)) {
                chosen = button;
            }
        }
        QVERIFY(chosen);
        QTest::mouseClick(chosen, Qt::LeftButton);
    }
    QTRY_VERIFY(!question); // closed and gone
    QCOMPARE(finished.count(), stops ? 1 : 0);
    // The last matching line is taken, as the answer is logged after whatever the question logged
    // on opening.
    QCOMPARE(messages.lines().filter("Stop").last(),
             stops ? QString("Info: Stop during an upgrade confirmed")
                   : QString("Info: Stop during an upgrade taken back"));
    // Taken back, the next stop asks again.
    if (!stops) {
        QTest::keyClick(window.get(), Qt::Key_Q);
        QVERIFY(window->stopQuestion());
    }
}

void TestMainWindow::the_offered_button_has_the_focus_and_the_keys_still_work() {
    const Settings::Settings settings = delivered_settings(Device::MORV, "1.2.3");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy finished(window.get(), &MainWindow::finished);
    QSignalSpy clicked(window->installButton, &QPushButton::clicked);
    QVERIFY(!window->installButton->hasFocus()); // nothing offered, nothing to press

    window->enableDownload();
    QVERIFY(window->installButton->hasFocus());
    // Tab has nowhere else to go, so the focus comes round to the button again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the one stop of Tab
    QVERIFY(window->installButton->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(clicked.count(), 1);

    // The window's own keys pass the focused button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The signal only reports the wish to stop. The window stays open here, so the next key can
    // raise the count to 2.
    QCOMPARE(finished.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
    QCOMPARE(finished.count(), 2);
}

void TestMainWindow::settings_without_status_text_end_the_process_data() {
    QTest::addColumn<QString>("name");
    // Tells whether the search for the entry itself complains: an entry with an empty text is
    // found and gives no such warning, while text that is not JSON behaves like settings without
    // entries.
    QTest::addColumn<bool>("lookup_warns");
    QTest::newRow("no such entry") << "missing_status" << true;
    QTest::newRow("empty text") << "empty_status" << false;
    QTest::newRow("not JSON") << "not_json" << true;
}

void TestMainWindow::settings_without_status_text_end_the_process() {
    QFETCH(QString, name);
    QFETCH(bool, lookup_warns);
    // Starts this program again with the case's name, which main() recognises and passes to
    // run_child.
    const ChildResult child = run_child_case(name);
    QVERIFY(child.started);
    // An abort counts as a crash for QProcess, in contrast to the normal exit codes 0 and 3 of
    // run_child.
    QCOMPARE(child.status, QProcess::CrashExit);
    // Compared at the end of the output, so nothing may be written after the fatal message; the
    // warning of the search comes before it.
    QVERIFY2(child.err.endsWith("No message with id 'status_noDev' found, aborting\n"),
             child.err.constData());
    QCOMPARE(child.err.contains("No matching label with id \"status_noDev\" found\n"),
             lookup_warns);
    QVERIFY(!child.out.contains("window built"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Points are turned into pixels at 96 dpi whatever the screen reports, so 20 points are about
    // 26.7 pixels on each machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Asked before any test is set up: a child runs its one case and leaves, and so never starts
    // children of its own. The application object comes first because both ways build widgets.
    const QByteArray name = child_case();
    if (!name.isEmpty()) {
        return run_child(name);
    }
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
