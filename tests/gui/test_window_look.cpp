// The main window paints its background and colours its labels without style sheets. This
// proves that the user sees what the style-sheet form of the same window shows: the window is
// built, grabbed, then its very widgets are moved onto a window styled the style-sheet way
// (the background as the main window's border image, each label's colour in a style sheet of
// its own), and the two pictures are compared pixel for pixel.
#include "delivered_settings.h"
#include "design_scale.h"
#include "fonts.h"
#include "main_window.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QtTest>
#include <memory>

namespace {

// Above 1.25 screen pixels per design pixel the picture drawn at twice the design size.
QString background_style(double scale) {
    return QString("QMainWindow { border-image:url(\"://resources/%1\") 0 0 0 0 "
                   "stretch stretch; }")
        .arg(scale > 1.25 ? "background@2x.png" : "background.jpg");
}
const char* const white_style =
    "QLabel { background-color : rgba(0,0,0,0%); color : rgba(175,175,175,100%); }";
const char* const black_style = "QLabel { background-color : rgba(0,0,0,0%); color : black; }";

QString notice_style(const QColor& c) {
    return QString("QLabel { background-color : rgba(0,0,0,0%); color : rgba(%1,%2,%3,%4); }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// The settings' labels that the window makes, in the settings' order.
QVector<const Settings::LabelData*> made_entries(const Settings::GUI& gui) {
    QVector<const Settings::LabelData*> entries;
    for (const Settings::LabelData& entry : gui.labels) {
        if (entry.create && !entry.text.isEmpty()) {
            entries << &entry;
        }
    }
    return entries;
}

// The window's widgets moved onto a main window styled with style sheets, in their stacking
// order, each label coloured by its own style sheet; the picture of that window.
QImage style_sheet_picture(MainWindow* window, const Settings::GUI& gui) {
    QMainWindow reference;
    reference.setStyleSheet(background_style(window->scale));
    reference.setFont(window->font());
    reference.setCentralWidget(new QWidget);
    reference.setFixedSize(window->size());

    QVector<QLabel*> labels;
    for (const QPointer<QWidget>& widget : window->readingOrder) {
        auto* label = qobject_cast<QLabel*>(widget.data());
        if (label && label != window->noticeLabel && label != window->lastUpgradeLabel) {
            labels << label;
        }
    }
    const QVector<const Settings::LabelData*> entries = made_entries(gui);
    if (labels.size() != entries.size()) {
        qWarning() << labels.size() << "labels for" << entries.size() << "entries";
        return {};
    }
    for (int i = 0; i < labels.size(); ++i) {
        labels[i]->setPalette(QPalette());
        labels[i]->setStyleSheet(entries[i]->white ? white_style : black_style);
    }
    if (QLabel* notice = window->noticeLabel) {
        notice->setPalette(QPalette());
        notice->setStyleSheet(notice_style(gui.notice.color));
    }

    const QList<QWidget*> children =
        window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child == window->centralWidget()) {
            continue;
        }
        const bool shown = !child->isHidden();
        const QRect geometry = child->geometry();
        child->setParent(&reference);
        child->setGeometry(geometry);
        child->setVisible(shown);
    }
    reference.show();
    return reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { set_design_scale(0.0); }
    void the_same_as_with_style_sheets_data();
    void the_same_as_with_style_sheets();
};

void TestWindowLook::initTestCase() {
    support::setup_fonts();
}

void TestWindowLook::the_same_as_with_style_sheets_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("notice");
    QTest::newRow("96 dpi") << 1.0 << QString();
    QTest::newRow("144 dpi") << 1.5 << QString();
    QTest::newRow("96 dpi, a notice") << 1.0 << QString("The unit did not answer. Disconnect it.");
    QTest::newRow("144 dpi, a notice") << 1.5 << QString("Several units are connected.");
    QTest::newRow("120 dpi") << 1.25 << QString();
    QTest::newRow("192 dpi") << 2.0 << QString();
}

void TestWindowLook::the_same_as_with_style_sheets() {
    QFETCH(double, scale);
    QFETCH(QString, notice);
    set_design_scale(scale);
    const Settings::Settings settings = delivered_settings(Device::SULV, "2.0");
    QVERIFY(settings.gui.notice.color.isValid());

    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    QVERIFY(window->noticeLabel);
    window->noticeLabel->setText(notice);
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = style_sheet_picture(window.get(), settings.gui);
    QCOMPARE(picture.size(), expected.size());

    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != expected.pixel(x, y)) {
                if (differing++ == 0) {
                    first = QPoint(x, y);
                }
            }
        }
    }
    QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ, the first at %2,%3")
                                            .arg(differing)
                                            .arg(first.x())
                                            .arg(first.y())));
}

QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"
