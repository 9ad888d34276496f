/*
 * Checks the install button from outside: its starting state, what a click logs, which keys press
 * it, and how its focus ring looks in pixels. The two table-driven tests take their rows from the
 * matching _data methods. Key events go straight to the button, with a recording parent window to
 * show which ones it lets through. The ring is looked for in a grabbed image of the button, and
 * the contrast helpers then judge it against the pixels on either side. Keyboard and ring tests
 * wait until the window is active, because focus depends on it.
 */
#include "install_button.h"
#include "log_capture.h"

#include <QImage>
#include <QtTest>
#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c) {
    // Undoes the sRGB curve, as the weights below hold for linear light only. For #808080 each
    // channel is 128/255 = 0.502, which becomes about 0.216; as the weights add up to 1, that is
    // also the grey's luminance.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter, as the lighter one is put on top. The result runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for white on black.
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Records the keys that reach the button's parent.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt offers a key press to the parent only if the focused widget ignored it, so a key listed
    // here is one the button did not use. Releases are not recorded.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

} // namespace

class TestInstallButton : public QObject {
    Q_OBJECT

private slots:
    void starts_enabled_without_text();
    void each_click_logs_besides_other_receivers();
    void keys_data();
    void keys();
    void focus_ring_is_wide_and_stands_out_data();
    void focus_ring_is_wide_and_stands_out();
};

void TestInstallButton::starts_enabled_without_text() {
    InstallButton button;
    QCOMPARE(button.objectName(), QString("GUI_8"));
    QCOMPARE(button.minimumHeight(), 30);
    QVERIFY(button.isEnabled());
    QVERIFY(!button.isFlat());
    QVERIFY(button.text().isEmpty());
}

void TestInstallButton::each_click_logs_besides_other_receivers() {
    QWidget window;
    auto* button = new InstallButton(&window);
    window.show();
    int other = 0;
    QObject::connect(button, &QPushButton::clicked, [&other] { ++other; });
    // Capturing starts after the window is shown, so only lines logged from the clicks on are
    // compared.
    LogCapture messages;
    QTest::mouseClick(button, Qt::LeftButton);
    button->click();
    QCOMPARE(messages.lines(), QStringList({"Info: Install clicked", "Info: Install clicked"}));
    QCOMPARE(other, 2);
}

void TestInstallButton::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autorepeat");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("passed_on"); // reaches the window (which stops on Q and Escape)
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << 1 << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false << 1 << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1
                                  << false;
    // An auto-repeated press must not click again, yet it still belongs to the button: it is
    // neither counted nor passed on.
    QTest::newRow("Return held") << int(Qt::Key_Return) << 0 << true << 0 << false;
    QTest::newRow("A") << int(Qt::Key_A) << 0 << false << 0 << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false << 0 << true;
}

void TestInstallButton::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autorepeat);
    QFETCH(int, clicks);
    QFETCH(bool, passed_on);
    KeyRecorder window;
    auto* button = new InstallButton(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);

    const auto mods = Qt::KeyboardModifiers(modifiers);
    // Sent to the button itself, so that the auto-repeat flag can be chosen. The release follows
    // because Space clicks only when it is let go.
    QKeyEvent press(QEvent::KeyPress, key, mods, QString(), autorepeat);
    QApplication::sendEvent(button, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), autorepeat);
    QApplication::sendEvent(button, &release);
    if (clicks > 0) {
        QTRY_COMPARE(clicked.count(), clicks); // Return and Enter press it visibly first
    } else {
        // A click may come with a delay, so its absence can be told only after some time has
        // passed.
        QTest::qWait(200);
        QCOMPARE(clicked.count(), 0);
    }
    QCOMPARE(window.keys.contains(key), passed_on);
}

void TestInstallButton::focus_ring_is_wide_and_stands_out_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("face"); // the palette's button colour; empty: the style's own
    QTest::addColumn<QString>("text");
    QTest::newRow("focused") << true << QString() << QString();
    QTest::newRow("not focused") << false << QString() << QString();
    // High-contrast and dark desktop themes.
    QTest::newRow("high contrast dark") << true << "#000000"
                                        << "#ffffff";
    QTest::newRow("dark") << true << "#353535"
                          << "#ffffff";
    QTest::newRow("dark blue") << true << "#102040"
                               << "#ffffff";
    QTest::newRow("high contrast light") << true << "#ffffff"
                                         << "#000000";
    QTest::newRow("mid grey") << true << "#808080"
                              << "#000000";
}

void TestInstallButton::focus_ring_is_wide_and_stands_out() {
    QFETCH(bool, focused);
    QFETCH(QString, face);
    QFETCH(QString, text);
    QWidget window;
    if (!face.isEmpty()) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Button, QColor(face));
        // The window gets the same colour as the button's face, so the ring has to stand out from
        // the themed colour around the button as well.
        palette.setColor(QPalette::Window, QColor(face));
        palette.setColor(QPalette::ButtonText, QColor(text));
        window.setPalette(palette);
    }
    auto* button = new InstallButton(&window);
    button->setText("5. Click here to start upgrade");
    button->setGeometry(10, 10, 250, 40);
    // Gives the focus somewhere else to go in the row without focus.
    auto* other = new QPushButton("other", &window);
    other->setGeometry(10, 60, 100, 30);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    (focused ? static_cast<QWidget*>(button) : other)->setFocus();
    QCOMPARE(button->hasFocus(), focused);

    const QImage image = button->grab().toImage();
    const QColor ring = button->focusRingColor();
    if (face.isEmpty()) {
        QCOMPARE(ring, InstallButton::focus_ring_color);
    }
    const int y = image.height() / 2;
    // Across the left edge at mid height: the ring's run of pixels and what lies beside it.
    int first = -1;
    int width = 0;
    // From inside the button's outline (which may be of the ring's colour), one run.
    for (int x = 1; x < 20; ++x) {
        // With ring pixels at x = 3 and 4, first stays 3, width becomes 2 and x = 5 ends the run;
        // the neighbours read below are then x = 2 and x = 5. Starting at 1 keeps first - 1 inside
        // the image.
        if (image.pixelColor(x, y) == ring) {
            first = first < 0 ? x : first;
            ++width;
        } else if (first >= 0) {
            break;
        }
    }
    // Without focus no pixel of the scanned stretch may have the ring's colour. first is still -1
    // then, so the neighbours must not be read.
    if (!focused) {
        QCOMPARE(width, 0);
        return;
    }
    QVERIFY2(width >= 2, qPrintable(QString::number(width)));
    const QColor outside = image.pixelColor(first - 1, y);
    const QColor inside = image.pixelColor(first + width, y);
    const double outer = contrast(ring, outside);
    const double inner = contrast(ring, inside);
    qInfo("ring %d px; beside it %s %.1f:1 and %s %.1f:1", width, qPrintable(outside.name()), outer,
          qPrintable(inside.name()), inner);
    QVERIFY2(outer >= 3.0 && inner >= 3.0, qPrintable(QString("%1 %2: %3:1, %4 %5: %6:1")
                                                          .arg(outside.name())
                                                          .arg(first - 1)
                                                          .arg(outer)
                                                          .arg(inside.name())
                                                          .arg(first + width)
                                                          .arg(inner)));
    // The same ring along the top edge.
    QCOMPARE(image.pixelColor(image.width() / 2, first), ring);
    // The offsets found from the left edge are used again from the top, so the ring must lie
    // equally deep on both sides and be at least as thick there.
    QCOMPARE(image.pixelColor(image.width() / 2, first + width - 1), ring);
}

QTEST_MAIN(TestInstallButton)
#include "test_install_button.moc"
