#include "install_button.h"
#include "log_capture.h"

#include <QtTest>

class TestInstallButton : public QObject {
    Q_OBJECT

private slots:
    void starts_enabled_without_text();
    void each_click_logs_besides_other_receivers();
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
    LogCapture messages;
    QTest::mouseClick(button, Qt::LeftButton);
    button->click();
    QCOMPARE(messages.lines(), QStringList({"Info: Install clicked", "Info: Install clicked"}));
    QCOMPARE(other, 2);
}

QTEST_MAIN(TestInstallButton)
#include "test_install_button.moc"
