// The icons drawn at build time for the hicolor theme, one per size.

#include <QDir>
#include <QImage>
#include <QtTest>

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void icon_fills_its_size_data() {
        QTest::addColumn<int>("size");
        for (const QString& size : QString(VELANTO_ICON_SIZES).split(',')) {
            QTest::newRow(qPrintable(size + "x" + size)) << size.toInt();
        }
    }

    // Square, of the size its folder names, with a see-through corner around an opaque face.
    void icon_fills_its_size() {
        QFETCH(int, size);
        const QString file =
            QDir(VELANTO_ICON_DIR).filePath(QString("%1x%1/velanto-upgrade.png").arg(size));
        QImage icon;
        QVERIFY2(icon.load(file, "PNG"), qPrintable(file));
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(size / 8, size / 2)), 255);
    }
};

QTEST_GUILESS_MAIN(TestIcons)
#include "test_icons.moc"
