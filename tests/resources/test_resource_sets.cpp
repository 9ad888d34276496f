// The resource sets compiled into the program: which files they hold, how each is
// stored, and the delivered settings file, background picture and fonts.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QtTest>

namespace {

// A missing resource ends the whole run through qFatal, because a helper that returns a value
// cannot use QVERIFY, which returns without one.
QByteArray resource(const QString& name) {
    QFile file(":resources/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("resource %s is missing", qPrintable(name));
    return file.readAll();
}

// Parses the file anew on each call. Broken JSON stops the run with the offset of the error, so
// the tests need not tell a damaged file from a missing entry.
QJsonObject settings_object() {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(resource("settings_GUI.json"), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("settings_GUI.json: %s at %d", qPrintable(error.errorString()), error.offset);
    return document.object();
}

// Mean lightness (0..255) of a rectangle of the picture.
double mean_lightness(const QImage& image, const QRect& area) {
    // The right and bottom of a QRect belong to it, hence the <= in both loops. QRect(0, 475, 665,
    // 40) covers x from 0 to 664 and y from 475 to 514, which makes 26600 pixels, the same number
    // the sum is divided by. The area has to lie within the picture.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return sum / (area.width() * area.height());
}

} // namespace

class TestResourceSets : public QObject {
    Q_OBJECT

private slots:
    void fileIsStoredAsListed_data() {
        QTest::addColumn<QString>("name");
        // False in every row below: each of these files has to be stored as it is. A file that is
        // to be stored compressed needs true here.
        QTest::addColumn<bool>("compressed");
        QTest::newRow("regular font") << "VelantoSans-Regular.otf" << false;
        QTest::newRow("bold font") << "VelantoSans-Bold.otf" << false;
        QTest::newRow("tool") << "dfu-util" << false;
#ifdef Q_OS_MACOS
        QTest::newRow("libusb") << "libusb-1.0.0.dylib" << false;
#else
        QTest::newRow("libusb") << "libusb-1.0.so.0" << false;
#endif
        QTest::newRow("raw image") << "firmware.bin" << false;
        QTest::newRow("dfu image") << "firmware.dfu" << false;
        QTest::newRow("background") << "background.jpg" << false;
        QTest::newRow("sharper background") << "background@2x.png" << false;
        QTest::newRow("settings") << "settings_GUI.json" << false;
        QTest::newRow("German texts in code") << "translations/velanto_de.qm" << false;
        QTest::newRow("French texts in code") << "translations/velanto_fr.qm" << false;
        // Each icon size has a row of its own, so a missing one is reported by its file name.
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString icon = QString("icon-%1.png").arg(size);
            QTest::newRow(qPrintable(icon)) << icon << false;
        }
    }
    void fileIsStoredAsListed() {
        QFETCH(QString, name);
        QFETCH(bool, compressed);
        // Both spellings of the prefix reach the same file.
        const QResource entry(":/resources/" + name);
        QVERIFY2(entry.isValid(), qPrintable(name));
        QVERIFY(QResource(":resources/" + name).isValid());
        // An empty file would also be a valid resource, so the size is checked too.
        QVERIFY(entry.uncompressedSize() > 0);
        // Asks whether the file is compressed at all, not by which algorithm.
        QCOMPARE(entry.compressionAlgorithm() != QResource::NoCompression, compressed);
    }

    // The translations set holds the tool's own texts alone: Qt's are the system's, loaded
    // at start-up, never copies of them.
    void translationsAreTheToolsOwn() {
        // The list is sorted by name and compared as a whole, so an extra file fails the test as
        // much as a missing one. A new language has to be added here and to the rows above.
        QCOMPARE(QDir(":/resources/translations").entryList(QDir::Files, QDir::Name),
                 QStringList({"velanto_de.qm", "velanto_fr.qm"}));
    }

    void settingsFileHasTheDeliveredEntries() {
        const QJsonObject settings = settings_object();
        // A missing key gives an empty array, which the size checks below then report. The first
        // number there counts the entries whose order is fixed, the second those that follow; a
        // new text raises the second.
        const QJsonArray labels = settings.value("labels").toArray();
        const QJsonArray circles = settings.value("circles").toArray();
        // The window's own 15 entries, then the texts of the notice line, the start-up, the log
        // window, the progress bar, the status line without a unit and whose a revision is, and
        // the service record's line and words.
        QCOMPARE(labels.size(), 15 + 75);
        QCOMPARE(circles.size(), 1);

        // The order matters as well as the names: labelEntry picks these entries by their index, 0
        // to 14.
        const QStringList expected_ids{"2",
                                       "4",
                                       "5",
                                       "7a",
                                       "7b",
                                       "7c",
                                       "9",
                                       "8b2",
                                       "status_noDev",
                                       "status_devConn",
                                       "status_devRev",
                                       "status_devRevUnknown",
                                       "app_name",
                                       "sim_mode",
                                       "debug_mode"};
        QStringList ids;
        for (const QJsonValue& label : labels) {
            const QJsonObject object = label.toObject();
            ids << object.value("id").toString();
            // None of these keys may appear in any entry, whatever its value.
            for (const char* absent : {"size", "font", "white"})
                QVERIFY2(!object.contains(absent), absent);
        }
        QCOMPARE(ids.mid(0, 15), expected_ids);
        // After the first 15, order is free, but each id must have one of the known prefixes and
        // the entry must switch off creation. A text of a new kind needs its prefix added to this
        // list.
        for (int i = 15; i < labels.size(); ++i) {
            QVERIFY2(ids[i].startsWith("notice_") || ids[i].startsWith("startup_") ||
                         ids[i].startsWith("log_") || ids[i].startsWith("progress_") ||
                         ids[i].startsWith("status_") || ids[i].startsWith("revision_") ||
                         ids[i].startsWith("stop_") || ids[i].startsWith("record_"),
                     qPrintable(ids[i]));
            // A missing key gives an undefined value, which does not equal false, so the entry has
            // to write false itself.
            QCOMPARE(labels[i].toObject().value("create"), QJsonValue(false));
        }

        const QJsonObject circle = circles[0].toObject();
        QCOMPARE(circle.value("name").toString(), QString("Head-button"));
        QCOMPARE(circle.value("center").toObject().value("x").toInt(), 298);
        QCOMPARE(circle.value("center").toObject().value("y").toInt(), 290);
        QCOMPARE(circle.value("radius").toInt(), 20);
        QCOMPARE(circle.value("pen_width").toInt(), 5);
        QCOMPARE(circle.value("color").toString(), QString("#60FF4040"));
    }

    // Raw line breaks and \n escapes both arrive as line feeds.
    void labelEntry_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("position"); // (-1, -1): no position given
        QTest::addColumn<bool>("create");
        // Stands for "no position" in the rows below. A real label must not use (-1, -1), or the
        // test would demand that its position be absent.
        const QPoint none(-1, -1);
        // The opening tag that the four status texts share, line feed included; each row adds its
        // own words and the closing tag.
        const QString status = "<span style=\"color:#000000; font-size:9pt\">\n";
        // The row's name is the entry's id and its first value the index in the labels array;
        // labelEntry checks one against the other. The markers %1 and %2 are compared as plain
        // text.
        QTest::newRow("2") << 0
                           << "<span style=\"font-size:20pt\">\n"
                              "<span style=\"color:#FFFFFF; font-weight:bold;\">Firmware "
                              "upgrade</span>\n<br>\n"
                              "<span style=\"font-weight:bold\">%1</span>\n"
                              "</span>"
                           << QPoint(37, 32) << true;
        QTest::newRow("4") << 1
                           << "<span style=\"font-size:20pt\">\n"
                              "Firmware version:\n<br>\n"
                              "%1</span>"
                           << QPoint(400, 32) << true;
        QTest::newRow("5") << 2 << "Follow the steps below\nto upgrade your product."
                           << QPoint(37, 270) << true;
        QTest::newRow("7a") << 3 << "1. Disconnect power cable" << QPoint(37, 320) << true;
        QTest::newRow("7b") << 4 << "2. Wait for 2 minutes" << QPoint(37, 350) << true;
        QTest::newRow("7c") << 5
                            << "3. Press left \"MODEL\" button\n    while connecting power cable"
                            << QPoint(37, 380) << true;
        QTest::newRow("9") << 6 << "4. Connect USB cable" << QPoint(37, 428) << true;
        QTest::newRow("8b2") << 7 << "5. Click here to start upgrade" << none << false;
        QTest::newRow("status_noDev")
            << 8 << status + "The USB cable must have a 'Type B' plug and a 'Type A' plug.</span>"
            << QPoint(37, 475) << true;
        QTest::newRow("status_devConn")
            << 9 << status + "Connected to a %1.</span>" << none << false;
        QTest::newRow("status_devRev")
            << 10 << status + "Connected to a %1 with firmware version %2</span>" << none << false;
        QTest::newRow("status_devRevUnknown")
            << 11 << status + "Connected to a %1 with unknown firmware version.</span>" << none
            << false;
        // An empty text is expected here. A missing "text" key would read the same, since
        // toString() gives an empty string for it.
        QTest::newRow("app_name") << 12 << "" << QPoint(480, 387) << false;
        QTest::newRow("sim_mode") << 13 << "Simulator mode" << QPoint(480, 407) << false;
        QTest::newRow("debug_mode") << 14 << "Debug mode" << QPoint(480, 427) << false;
    }
    void labelEntry() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QPoint, position);
        QFETCH(bool, create);
        const QJsonObject label = settings_object().value("labels").toArray()[index].toObject();
        // Catches a shifted order first: if an entry were inserted near the top, the ids would
        // differ before any text is compared.
        QCOMPARE(label.value("id").toString(), QString(QTest::currentDataTag()));
        QCOMPARE(label.value("text").toString(), text);
        if (position == QPoint(-1, -1)) {
            // The key itself has to be absent; a position of (-1, -1) written in the file would
            // fail.
            QVERIFY(!label.contains("position"));
        } else {
            const QJsonObject at = label.value("position").toObject();
            // The default of -1 makes a missing coordinate differ from the expected one, where 0
            // might pass for a real value.
            QCOMPARE(QPoint(at.value("x").toInt(-1), at.value("y").toInt(-1)), position);
        }
        // A missing "create" means true; the file writes only false explicitly.
        QCOMPARE(label.contains("create"), !create);
        // The check above accepts any value as long as the key is there, so the value itself is
        // compared here.
        if (!create)
            QCOMPARE(label.value("create"), QJsonValue(false));
    }

    // High-dpi screens get the same picture drawn at twice the size, lossless: no JPEG
    // ringing around the lettering.
    void sharperBackgroundIsTheSamePictureAtTwiceTheSize() {
        QImageReader reader(":resources/background@2x.png");
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage sharper = reader.read();
        QVERIFY2(!sharper.isNull(), qPrintable(reader.errorString()));
        // Exactly twice the 665 by 517 of background.jpg in both directions.
        QCOMPARE(sharper.size(), QSize(1330, 1034));
        QCOMPARE(sharper.devicePixelRatio(), 2.0); // from its name
        const QImage design =
            QImage(":resources/background.jpg").convertToFormat(QImage::Format_RGB32);
        // Scaling to the exact size of the design, without regard to proportions, gives both
        // pictures the same coordinates, so the loops below can compare them pixel by pixel. The
        // same format on both sides keeps the grey values comparable.
        const QImage halved =
            sharper.scaled(design.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        // Pixel by pixel as near as JPEG and the halving allow, in every region.
        for (const QRect& region : {QRect(0, 0, 665, 470), QRect(258, 124, 384, 268),
                                    QRect(282, 150, 130, 40), QRect(0, 475, 665, 42)}) {
            // The mean difference in grey, taken for each region apart so that a small fault is
            // not thinned out. If the 130 by 40 region were off by 40 levels, that would add
            // 208000: less than 1 when spread over the 312550 pixels of the first region, but 40
            // in its own.
            double difference = 0;
            for (int y = region.top(); y <= region.bottom(); ++y) {
                for (int x = region.left(); x <= region.right(); ++x) {
                    difference += qAbs(qGray(design.pixel(x, y)) - qGray(halved.pixel(x, y)));
                }
            }
            difference /= region.width() * region.height();
            QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
        }
    }

    // The labels are laid out for this picture: light grey text on the dark ground at the
    // left and top right, black status text on the light strip at the bottom.
    void backgroundSuitsTheLabels() {
        QImageReader reader(":resources/background.jpg");
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage picture = reader.read();
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(picture.size(), QSize(665, 517));

        // The first two rectangles start where labels "2" and "4" are placed, and the strip starts
        // at y = 475, the height of the status line. The first one reaches down to y = 459, past
        // the last step at y = 428. If a label moves, its rectangle has to move with it.
        const double instructions = mean_lightness(picture, QRect(37, 32, 210, 428));
        const double version = mean_lightness(picture, QRect(400, 32, 228, 70));
        const double strip = mean_lightness(picture, QRect(0, 475, 665, 40));
        // On a scale of 0 to 255, below 60 is dark enough for light text and above 180 light
        // enough for black text. These are means, so a small bright spot under a label can still
        // pass.
        QVERIFY2(instructions < 60, qPrintable(QString::number(instructions)));
        QVERIFY2(version < 60, qPrintable(QString::number(version)));
        QVERIFY2(strip > 180, qPrintable(QString::number(strip)));
    }

    void fontsLoadAsOneFamily() {
        // The call returns -1 for a font it cannot load, hence the checks for 0 or more.
        const int regular = QFontDatabase::addApplicationFont(":resources/VelantoSans-Regular.otf");
        const int bold = QFontDatabase::addApplicationFont(":resources/VelantoSans-Bold.otf");
        QVERIFY(regular >= 0);
        QVERIFY(bold >= 0);
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        QVERIFY(!families.isEmpty());
        // Both files must give the same family name. Otherwise bold text in the labels, which asks
        // for the family in a heavier weight, would not find the bold file.
        QCOMPARE(QFontDatabase::applicationFontFamilies(bold), families);
        // Looks up the style named Bold in that family and checks that the font database counts it
        // as bold.
        QVERIFY(QFontDatabase().bold(families[0], "Bold"));
    }
};

// The font database needs a GUI application object, so this test uses QTEST_MAIN and not the
// guiless form. It therefore needs a platform plugin to run, such as offscreen on a machine
// without a display.
QTEST_MAIN(TestResourceSets)
#include "test_resource_sets.moc"
