#include "design_scale.h"
#include "fonts.h"
#include "install_button.h"
#include "last_upgrade_line.h"
#include "main_window.h"
#include "notice_texts.h"
#include "progress_bar.h"
#include "ui_language.h"
#include "window_fit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <memory>

// Every text of the main window in English, German and French, laid out with the program's
// fonts at the screen's dpi (registered twice: at 96 and at 144 dpi, where the window shrinks
// to fit the 800x600 test screen and its fonts with it). A text fits its place
// when each of its lines lies inside its label and the window and touches no other text, the
// install button, the notice box or the unit pictured in the background; when every notice
// fits the notice box; and when the button's and the progress bar's texts fit them. At 192 dpi
// (a third registration) the window is fitted to a 1366x768 screen with a panel and a frame,
// as a laptop shows it.
namespace {

// The flash unit pictured in the background, in design pixels: its panel (tools/background
// draws it at 258,124 384x268) and the darker part of its shadow, 4 pixels on either side.
const QRect pictured_unit(254, 124, 392, 268);
// The light strip along the bottom that the status line is written on.
const int strip_top = 470;

// A laptop's screen at 192 dpi: 1366x768 less a panel of 28 pixels, and a window manager's
// frame around the window.
const QSize laptop_available(1366, 768 - 28);
const QMargins laptop_frame(1, 24, 1, 1);

// Long values for place markers, so that the longest text a place shows is measured.
const QString long_product = "Velanto L60 Extra";
const QString long_revision = "10.20.30";

Settings::Settings settings_in(const QString& language) {
    Settings::Settings settings;
    settings.gui = Settings::make_GUI(":resources/settings_GUI.json", language);
    settings.desired_type = Device::MORV;
    settings.desired_revision = long_revision;
    return settings;
}

QString filled(QString text) {
    return text.replace("%1", long_product).replace("%2", long_revision);
}

QString describe(const QRectF& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A line's box holds the font's spacing above and below the glyphs, which may reach a
// neighbour by a pixel or two (the English step 3 does, over the install button's edge).
QRectF glyphs_of(const QRectF& line, double scale) {
    return line.adjusted(0, 2 * scale, 0, -2 * scale);
}

// Advances are fractional and the labels are sized in whole pixels.
QRectF with_rounding(const QRect& box) {
    return QRectF(box).adjusted(-1, -1, 1, 1);
}

// The rectangles, in the window's coordinates, that the label's lines of text cover, laid
// out as QLabel lays them out: its font, its alignment, no margin, no wrapping.
QVector<QRectF> text_lines(const QLabel* label) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    QTextOption option(label->alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        document.setHtml(label->text());
    } else {
        document.setPlainText(label->text());
    }
    document.setTextWidth(label->width());
    const double height = document.size().height(); // lays the document out
    const double top =
        (label->alignment() & Qt::AlignVCenter) ? (label->height() - height) / 2 : 0.0;
    QVector<QRectF> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QRectF line = layout->lineAt(i).naturalTextRect().translated(layout->position());
            if (line.width() > 0) {
                lines << line.translated(QPointF(label->pos()) + QPointF(0, top));
            }
        }
    }
    return lines;
}

// The progress bar's formats: the wiring's own, then those of the settings file.
QStringList bar_texts(const Settings::GUI& gui) {
    QStringList texts;
    for (const char* text :
         {"Upgrading firmware", "Uploading & verifying", "Done. Disconnect USB cable."}) {
        texts << QCoreApplication::translate("Wiring", text);
    }
    for (const char* id : {"progress_erasing", "progress_writing", "progress_verifying"}) {
        texts << QString(gui.text(id)).replace("%p", "100");
    }
    return texts;
}

} // namespace

class TestTextGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { support::install_translations("en"); }

    void labels_keep_their_places_data();
    void labels_keep_their_places();
    void status_texts_stay_on_the_strip_data() { languages(); }
    void status_texts_stay_on_the_strip();
    void notices_fit_their_box_data() { languages(); }
    void notices_fit_their_box();
    void button_and_bar_texts_fit_data() { languages(); }
    void button_and_bar_texts_fit();
    void last_upgrade_line_fits_data() { languages(); }
    void last_upgrade_line_fits();
    void record_notices_fit_their_box_data() { languages(); }
    void record_notices_fit_their_box();

private:
    void languages();
    // The window as a user of language sees it, simulator label included.
    std::unique_ptr<MainWindow> window_in(const QString& language);

    Settings::Settings settings;
    double scale = 1.0; // the factor of the window window_in made last
};

void TestTextGeometry::initTestCase() {
    support::setup_fonts();
    // The scale follows the screen as in the program; CTest sets the screen's dpi.
    set_design_scale(0.0);
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    QVERIFY2(dpi == 96 || dpi == 144 || dpi == 192, "run with QT_FONT_DPI=96, 144 or 192");
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), double(dpi));
    QCOMPARE(design_scale(), dpi / 96.0);
}

void TestTextGeometry::languages() {
    QTest::addColumn<QString>("language");
    for (const char* language : {"en", "de", "fr"}) {
        QTest::newRow(language) << QString(language);
    }
}

std::unique_ptr<MainWindow> TestTextGeometry::window_in(const QString& language) {
    if (!support::install_translations(language)) {
        return nullptr;
    }
    settings = settings_in(language);
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, true));
    if (qEnvironmentVariableIntValue("QT_FONT_DPI") == 192) {
        window->setScale(fitted_design_scale(design_scale(), laptop_available, laptop_frame));
    }
    // Smaller than the screen's dpi asks where the window would not fit the screen.
    scale = window->scale;
    return window;
}

void TestTextGeometry::labels_keep_their_places_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("id");
    for (const char* language : {"en", "de", "fr"}) {
        for (const char* id : {"2", "4", "5", "7a", "7b", "7c", "9", "sim_mode"}) {
            QTest::addRow("%s %s", language, id) << QString(language) << QString(id);
        }
    }
}

void TestTextGeometry::labels_keep_their_places() {
    QFETCH(QString, language);
    QFETCH(QString, id);
    const auto window = window_in(language);
    QVERIFY(window);
    const auto made = [&](const QString& entry_id) -> QLabel* {
        for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            const Settings::LabelData* entry = settings.gui.label(entry_id);
            if (label != window->noticeLabel && entry &&
                label->pos() == QPoint(design_round(entry->position.x() * scale),
                                       design_round(entry->position.y() * scale))) {
                return label;
            }
        }
        return nullptr;
    };
    QLabel* label = made(id);
    QVERIFY2(label, qPrintable(id));

    // What the text must not touch.
    QVector<QPair<QString, QRectF>> others = {
        {"the pictured unit",
         QRect(design_round(pictured_unit.x() * scale), design_round(pictured_unit.y() * scale),
               design_round(pictured_unit.width() * scale),
               design_round(pictured_unit.height() * scale))},
        {"the notice box", window->noticeLabel->geometry()},
        {"the install button", window->installButton->geometry()},
    };
    for (const char* other : {"2", "4", "5", "7a", "7b", "7c", "9", "sim_mode", "status_noDev"}) {
        if (other == id) {
            continue;
        }
        if (QLabel* other_label = made(other)) {
            for (const QRectF& line : text_lines(other_label)) {
                others.push_back({QString("label %1").arg(other), glyphs_of(line, scale)});
            }
        }
    }

    const QVector<QRectF> lines = text_lines(label);
    QVERIFY(!lines.isEmpty());
    for (const QRectF& line : lines) {
        const QString where = describe(line);
        QVERIFY2(with_rounding(label->geometry()).contains(line),
                 qPrintable(QString("a line at %1 is cut by its label at %2")
                                .arg(where, describe(label->geometry()))));
        QVERIFY2(QRectF(window->rect()).contains(line), qPrintable(where + " leaves the window"));
        for (const auto& [name, rect] : others) {
            QVERIFY2(
                !glyphs_of(line, scale).intersects(rect),
                qPrintable(
                    QString("a line at %1 runs into %2 at %3").arg(where, name, describe(rect))));
        }
    }
}

void TestTextGeometry::status_texts_stay_on_the_strip() {
    QFETCH(QString, language);
    const auto window = window_in(language);
    QVERIFY(window);
    QLabel* status = window->statusLabel;
    QVERIFY(status);
    const QRect strip(0, design_round(strip_top * scale), window->width(),
                      window->height() - design_round(strip_top * scale));
    QStringList ids;
    for (const Settings::LabelData& entry : settings.gui.labels) {
        if (entry.id.startsWith("status_")) {
            ids << entry.id;
        }
    }
    QVERIFY(ids.size() >= 4);
    for (const QString& id : ids) {
        window->setStatusText(filled(settings.gui.text(id)));
        for (const QRectF& line : text_lines(status)) {
            QVERIFY2(QRectF(strip).contains(line),
                     qPrintable(QString("%1: a line at %2 leaves the strip at %3")
                                    .arg(id, describe(line), describe(strip))));
        }
    }
}

void TestTextGeometry::notices_fit_their_box() {
    QFETCH(QString, language);
    const auto window = window_in(language);
    QVERIFY(window);
    QLabel* notice = window->noticeLabel;
    const int design_size = settings.gui.notice.point_size;
    const QStringList notices = notice_texts::notices(settings.gui, filled);
    for (const QString& text : notices + notice_texts::stops_after_results(settings.gui, filled)) {
        notice->setText(text);
        fit_notice_text(notice, design_size, window->fontScale());
        const double size = notice->font().pointSizeF();
        QVERIFY2(notice->heightForWidth(notice->width()) <= notice->height(),
                 qPrintable(QString("\"%1\" needs %2 pixels at %3 points")
                                .arg(text)
                                .arg(notice->heightForWidth(notice->width()))
                                .arg(size)));
        // The English notices are laid out for the box: they keep the design size. A stop
        // after a result holds two of them and may be fitted, as every German or French one.
        if (language == "en" && notices.contains(text)) {
            QCOMPARE(size, design_size * window->fontScale());
        }
        const QFontMetrics metrics(notice->font());
        for (const QString& word : text.split(QRegularExpression("\\s"))) {
            QVERIFY2(metrics.horizontalAdvance(word) <= notice->width(), qPrintable(word));
        }
    }
}

void TestTextGeometry::button_and_bar_texts_fit() {
    QFETCH(QString, language);
    const auto window = window_in(language);
    QVERIFY(window);
    InstallButton* button = window->installButton;
    QCOMPARE(button->text(), settings.gui.text("8b2"));
    QVERIFY2(button->sizeHint().width() <= button->width(),
             qPrintable(QString("\"%1\" needs %2 of %3 pixels")
                            .arg(button->text())
                            .arg(button->sizeHint().width())
                            .arg(button->width())));

    ProgressBar* bar = window->progressBar;
    // Inside the 2-pixel border, with room to breathe on either side.
    const int room = bar->width() - 2 * 2 - 2 * 4;
    const QFontMetrics metrics(bar->font());
    for (const QString& text : bar_texts(settings.gui)) {
        QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(text));
    }
    // A failed write shows its text in bold.
    QFont bold = bar->font();
    bold.setBold(true);
    const QString failed = settings.gui.text("progress_writeFailed");
    QVERIFY2(QFontMetrics(bold).horizontalAdvance(failed) <= room, qPrintable(failed));
}

namespace {

// The locale whose dates a user of the language reads.
QLocale locale_of(const QString& language) {
    return QLocale(language == "en" ? "en_GB" : language == "de" ? "de_DE" : "fr_FR");
}

} // namespace

// One line on the strip below the status line, clear of it, inside the window: with every
// outcome's phrase, a long bench name, long revisions and a long month.
void TestTextGeometry::last_upgrade_line_fits() {
    QFETCH(QString, language);
    const auto window = window_in(language);
    QVERIFY(window);
    QLabel* line = window->lastUpgradeLabel;
    QVERIFY(line);
    const QRect strip(0, design_round(strip_top * scale), window->width(),
                      window->height() - design_round(strip_top * scale));
    // The status line as it reads while a unit is connected, its longest.
    QVector<QRectF> status_lines;
    for (const char* id : {"status_devRev", "status_devRevUnknown", "status_noDev"}) {
        window->setStatusText(filled(settings.gui.text(id)));
        for (const QRectF& status : text_lines(window->statusLabel)) {
            status_lines << glyphs_of(status, scale);
        }
    }
    upgrade::Attempt attempt;
    attempt.attempt_id = "a";
    attempt.revision_before = long_revision;
    attempt.revision_after = long_revision;
    attempt.ended_at = QDateTime(QDate(2027, 9, 28), QTime(12, 0), Qt::UTC);
    using upgrade::Outcome;
    for (const Outcome outcome : {Outcome::verified, Outcome::differs, Outcome::write_failed,
                                  Outcome::read_failed, Outcome::stopped, Outcome::interrupted}) {
        attempt.outcome = outcome;
        show_last_upgrade(window.get(), last_upgrade_text(settings.gui, locale_of(language),
                                                          attempt, "Service bench 12"));
        QVERIFY(line->isVisible());
        const QVector<QRectF> lines = text_lines(line);
        QCOMPARE(lines.size(), 1);
        const QRectF text = lines.first();
        const QString what = line->accessibleName() + " at " + describe(text);
        QVERIFY2(QRectF(window->rect()).contains(text), qPrintable(what + " leaves the window"));
        QVERIFY2(QRectF(strip).contains(text), qPrintable(what + " leaves the strip"));
        for (const QRectF& status : status_lines) {
            QVERIFY2(!glyphs_of(text, scale).intersects(status),
                     qPrintable(what + " runs into the status line at " + describe(status)));
        }
    }
}

// The notices of an attempt not recorded, and of a required record that cannot be written,
// with each reason, fit the notice box as every notice does; the English at the design size.
void TestTextGeometry::record_notices_fit_their_box() {
    QFETCH(QString, language);
    const auto window = window_in(language);
    QVERIFY(window);
    QLabel* notice = window->noticeLabel;
    const int design_size = settings.gui.notice.point_size;
    for (const char* notice_id : {"notice_notRecorded", "notice_recordRequired"}) {
        for (const char* reason : {"record_whyUnwritable", "record_whyNewer", "record_whyDamaged",
                                   "record_whyWriteFailed"}) {
            const QString text = settings.gui.text(notice_id).arg(settings.gui.text(reason));
            notice->setText(text);
            fit_notice_text(notice, design_size, window->fontScale());
            QVERIFY2(notice->heightForWidth(notice->width()) <= notice->height(),
                     qPrintable(QString("\"%1\" needs %2 pixels at %3 points")
                                    .arg(text)
                                    .arg(notice->heightForWidth(notice->width()))
                                    .arg(notice->font().pointSizeF())));
            if (language == "en") {
                QCOMPARE(notice->font().pointSizeF(), design_size * window->fontScale());
            }
        }
    }
}

QTEST_MAIN(TestTextGeometry)
#include "test_text_geometry.moc"
