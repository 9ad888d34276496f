#include "delivered_settings.h"
#include "design_scale.h"
#include "fonts.h"
#include "main_window.h"
#include "notice_board.h"
#include "notice_texts.h"
#include "unbreakable_hyphens.h"

#include <QLabel>
#include <QTextLayout>
#include <QtTest>
#include <memory>

// The notice label of the delivered settings: where it sits, how it looks, and that every
// notice text fits into it without covering anything else of the window.
namespace {

// The longest text a notice can show: place markers filled with long values.
QString filled(const QString& text) {
    return QString(text).replace("%1", "Velanto L60 Extra").replace("%2", "Velanto L60 Extra");
}

} // namespace

class TestNoticeLabel : public QObject {
    Q_OBJECT

private slots:
    // The program's own fonts, so that the texts are measured as the user sees them.
    void initTestCase() { support::setup_fonts(); }
    void init() { set_design_scale(1.0); }
    void cleanup() { set_design_scale(0.0); }

    void notice_entry_of_the_settings();
    void label_in_its_box_data();
    void label_in_its_box();
    void overlaps_nothing_data();
    void overlaps_nothing();
    void every_text_fits();
    void commands_are_not_broken_at_their_hyphens_data();
    void commands_are_not_broken_at_their_hyphens();
    void only_commands_are_made_unbreakable_data();
    void only_commands_are_made_unbreakable();
    void no_label_without_a_box();
    void font_shrinks_only_as_far_as_needed_data();
    void font_shrinks_only_as_far_as_needed();
    void shown_notice_follows_a_smaller_window();
};

void TestNoticeLabel::notice_entry_of_the_settings() {
    const Settings::GUI gui = Settings::make_GUI(":resources/settings_GUI.json");
    QCOMPARE(gui.notice.box, QRect(37, 140, 213, 122));
    QCOMPARE(gui.notice.point_size, 10);
    QCOMPARE(gui.notice.color, QColor("#FFC864"));
    QVERIFY(gui.notice.font.isEmpty());
    QCOMPARE(notice_texts::ids(gui).size(), 35);
    for (const QString& id : notice_texts::ids(gui)) {
        QVERIFY2(!gui.label(id)->create, qPrintable(id)); // texts only, never labels of their own
    }

    const Settings::GUI partial(R"({"notice": {"position": {"x": 5}, "width": 7.5}})");
    QCOMPARE(partial.notice.box, QRect(5, 0, 0, 0));
    QCOMPARE(partial.notice.point_size, -1);
    QVERIFY(!partial.notice.color.isValid());
}

void TestNoticeLabel::label_in_its_box_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("96 dpi") << 1.0 << QRect(37, 140, 213, 122);
    QTest::newRow("144 dpi") << 1.5 << QRect(56, 210, 319, 183);
}

void TestNoticeLabel::label_in_its_box() {
    QFETCH(double, scale);
    QFETCH(QRect, geometry);
    set_design_scale(scale);
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QLabel* notice = window->noticeLabel;
    QVERIFY(notice);
    QCOMPARE(notice->parent(), window.get());
    QCOMPARE(notice->objectName(), QString("notice"));
    QCOMPARE(notice->geometry(), geometry);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString()); // empty while nothing needs saying
    QVERIFY(notice->wordWrap());
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QCOMPARE(notice->font().pointSize(), 10);
    QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(255, 200, 100));
    QVERIFY(!notice->autoFillBackground()); // the window's picture shows through
}

void TestNoticeLabel::overlaps_nothing_data() {
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<double>("scale");
    QTest::newRow("real device") << false << 1.0;
    QTest::newRow("simulator") << true << 1.0;
    QTest::newRow("simulator at 144 dpi") << true << 1.5;
}

void TestNoticeLabel::overlaps_nothing() {
    QFETCH(bool, simulator);
    QFETCH(double, scale);
    set_design_scale(scale);
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, simulator));
    QLabel* notice = window->noticeLabel;
    QVERIFY(notice);
    QVERIFY(window->rect().contains(notice->geometry()));

    // Every other widget on the window, the hidden progress bar included; the central
    // widget holds nothing and lies under everything.
    int others = 0;
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == notice || child == window->centralWidget()) {
            continue;
        }
        ++others;
        QVERIFY2(!child->geometry().intersects(notice->geometry()),
                 qPrintable(QString("%1 at %2,%3 %4x%5")
                                .arg(child->metaObject()->className())
                                .arg(child->x())
                                .arg(child->y())
                                .arg(child->width())
                                .arg(child->height())));
    }
    // Labels, the last upgrade's line, button, bar and circle.
    QCOMPARE(others, (simulator ? 9 : 8) + 4);
}

void TestNoticeLabel::every_text_fits() {
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QLabel* notice = window->noticeLabel;
    const QFontMetrics metrics(notice->font());
    // At the design size; the longer stops after a result are fitted, as every language's
    // texts are (test_text_geometry).
    for (const QString& text : notice_texts::notices(settings.gui, filled)) {
        notice->setText(text);
        QVERIFY2(notice->heightForWidth(notice->width()) <= notice->height(),
                 qPrintable(QString("\"%1\" needs %2 pixels")
                                .arg(text)
                                .arg(notice->heightForWidth(notice->width()))));
        for (const QString& word : text.split(' ')) {
            QVERIFY2(metrics.horizontalAdvance(word) <= notice->width(), qPrintable(word));
        }
    }
}

void TestNoticeLabel::no_label_without_a_box() {
    Settings::Settings settings;
    settings.gui = Settings::GUI(R"({"labels": [{"id": "status_noDev", "text": "s"}]})");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QCOMPARE(window->noticeLabel, nullptr);
}

void TestNoticeLabel::font_shrinks_only_as_far_as_needed_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<double>("font_scale");
    QTest::addColumn<bool>("shrinks");
    // A window drawn smaller than the screen asks draws its fonts smaller by font_scale.
    for (const double font_scale : {1.0, 0.8}) {
        QTest::addRow("fits at the design size, fonts at %g", font_scale)
            << 12 << font_scale << false;
        QTest::addRow("a little too long, fonts at %g", font_scale) << 30 << font_scale << true;
        QTest::addRow("far too long, fonts at %g", font_scale) << 28 << font_scale << true;
    }
}

void TestNoticeLabel::font_shrinks_only_as_far_as_needed() {
    QFETCH(int, words);
    QFETCH(double, font_scale);
    QFETCH(bool, shrinks);
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    window->setScale(window->naturalScale * font_scale);
    QLabel* notice = window->noticeLabel;
    QStringList text;
    for (int i = 0; i < words; ++i) {
        text << "Firmware";
    }
    notice->setText(text.join(' '));
    fit_notice_text(notice, 10, window->fontScale());

    const auto check = [&](double scale) {
        const double design = 10 * scale;
        const double size = notice->font().pointSizeF();
        const bool fits = notice->heightForWidth(notice->width()) <= notice->height();
        if (!shrinks) {
            QCOMPARE(size, design);
        } else if (fits) {
            // The largest half point that fits: half a point more would not.
            QVERIFY2(size < design && size >= 0.8 * design, qPrintable(QString::number(size)));
            const QFont fitted = notice->font();
            QFont larger = fitted;
            larger.setPointSizeF(size + 0.5 * scale);
            notice->setFont(larger);
            QVERIFY(notice->heightForWidth(notice->width()) > notice->height());
            notice->setFont(fitted);
        } else {
            QCOMPARE(size, 0.8 * design); // no smaller than four fifths of the design size
        }
        QCOMPARE(fits, words < 200);
    };
    check(font_scale);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Back at the screen's factor the text shown is fitted again, at the larger size.
    window->setScale(window->naturalScale);
    check(1.0);
}

// A window drawn smaller than the screen asks: the notice shown keeps the window's font scale.
void TestNoticeLabel::shown_notice_follows_a_smaller_window() {
    set_design_scale(1.5);
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    window->setScale(1.2);
    QVERIFY(qFuzzyCompare(window->fontScale(), 0.8));
    NoticeBoard board(&settings.gui, window->noticeLabel, "Velanto L60");
    board.show("notice_unitBusy");
    QVERIFY(!window->noticeLabel->text().isEmpty());
    QVERIFY(qFuzzyCompare(window->noticeLabel->font().pointSizeF(), 8.0));
}

namespace {

// The lines a word-wrapped text falls into at this width.
QStringList wrapped_lines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

void TestNoticeLabel::commands_are_not_broken_at_their_hyphens_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("broken"); // how a line ends that breaks the command as typed
    QTest::newRow("temporary folder") << "notice_toolCannotRun"
                                      << "velanto-";
    QTest::newRow("log not recorded") << "log_notRecorded"
                                      << "velanto-";
    QTest::newRow("udev rule path") << "notice_accessDenied"
                                    << "scripts/";
    QTest::newRow("udev rule hyphen") << "notice_accessDenied"
                                      << "udev-";
}

// At every width from far too narrow to one line, no line ends inside a command ("velanto-"
// above "upgrade", "scripts/" above "udev-rule.sh"), where the text as typed would be broken.
void TestNoticeLabel::commands_are_not_broken_at_their_hyphens() {
    QFETCH(QString, id);
    QFETCH(QString, broken);
    const Settings::Settings settings = delivered_settings(Device::MORV, "C2");
    MainWindow* window = MainWindow_factory(&settings, nullptr, false);
    const QFont font = window->noticeLabel->font();
    const QString text = settings.gui.text(id);
    bool typed_breaks = false;
    for (int width = 120; width <= 700; ++width) {
        for (const QString& line : wrapped_lines(with_unbreakable_hyphens(text), font, width)) {
            QVERIFY2(!as_typed(line).endsWith(broken),
                     qPrintable(QString::number(width) + ": " + as_typed(line)));
        }
        for (const QString& line : wrapped_lines(text, font, width)) {
            typed_breaks = typed_breaks || line.endsWith(broken);
        }
    }
    // As typed, the text does break there at some width: the check above can fail.
    QVERIFY(typed_breaks);
    QCOMPARE(as_typed(with_unbreakable_hyphens(text)), text);
    delete window;
}

void TestNoticeLabel::only_commands_are_made_unbreakable_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // '~' the non-breaking hyphen, '^' the word joiner
    QTest::newRow("command") << "start velanto-upgrade -l"
                             << "start velanto~upgrade -l";
    QTest::newRow("relative path") << "sudo scripts/udev-rule.sh install"
                                   << "sudo scripts/^udev~rule.sh install";
    // An absolute or deeper path may be longer than a line: it keeps its breaks.
    QTest::newRow("absolute path") << "in /tmp/upgrade_Ab12/firmware.bin"
                                   << "in /tmp/upgrade_Ab12/firmware.bin";
    QTest::newRow("deeper path") << "a/b/c"
                                 << "a/b/c";
    QTest::newRow("dash between words") << "C1 - C2, x-"
                                        << "C1 - C2, x-";
}

void TestNoticeLabel::only_commands_are_made_unbreakable() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const QString made = with_unbreakable_hyphens(typed);
    QCOMPARE(QString(made).replace(QChar(0x2011), '~').replace(QChar(0x2060), '^'), shown);
    QCOMPARE(as_typed(made), typed);
}

QTEST_MAIN(TestNoticeLabel)
#include "test_notice_label.moc"
