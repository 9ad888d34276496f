#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// The README tells what the window says: every notice text and the bootloader steps of the
// delivered settings appear in it word for word (place markers stand for any value).
namespace {

QString simplified(QString text) {
    return text.replace(QRegularExpression("\\s+"), " ").trimmed();
}

QString readme() {
    QFile file(QStringLiteral(VELANTO_README));
    return file.open(QIODevice::ReadOnly) ? simplified(QString::fromUtf8(file.readAll()))
                                          : QString();
}

QString settings_text(const QString& id) {
    QFile file(":/resources/settings_GUI.json");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QJsonValue& label :
         QJsonDocument::fromJson(file.readAll()).object().value("labels").toArray()) {
        if (label.toObject().value("id").toString() == id) {
            return label.toObject().value("text").toString();
        }
    }
    return {};
}

} // namespace

class TestReadmeMatchesWindow : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        QTest::addColumn<QString>("id");
        for (const char* id : {"notice_readFailed",
                               "notice_severalUnits",
                               "notice_unitNotReady",
                               "notice_unitBusy",
                               "notice_accessDenied",
                               "notice_listFailed",
                               "notice_otherProduct",
                               "notice_unknownProduct",
                               "notice_blankOtp",
                               "notice_writeFailed",
                               "notice_written",
                               "notice_differs",
                               "notice_verifyInterrupted",
                               "notice_nothingWritten",
                               "notice_stopped",
                               "notice_verified",
                               "progress_writeFailed",
                               "7a",
                               "7b",
                               "7c",
                               "9",
                               "8b2"}) {
            QTest::newRow(id) << QString(id);
        }
    }

    void texts() {
        QFETCH(QString, id);
        const QString text = simplified(settings_text(id));
        QVERIFY2(!text.isEmpty(), qPrintable(id));
        const QString document = readme();
        QVERIFY(!document.isEmpty());
        // The pieces between place markers, in order.
        int from = 0;
        for (const QString& piece : text.split(QRegularExpression("%\\d"), Qt::SkipEmptyParts)) {
            const int at = document.indexOf(piece, from);
            QVERIFY2(at >= 0,
                     qPrintable(QString("%1: \"%2\" is not in the README").arg(id, piece)));
            from = at + piece.size();
        }
    }
};

QTEST_GUILESS_MAIN(TestReadmeMatchesWindow)
#include "test_readme_matches_window.moc"
