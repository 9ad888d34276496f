// The manual page velanto-upgrade(1) tells what the README tells: every option of the README's
// table, the bootloader steps, and every window text the README's troubleshooting quotes,
// word for word in the page as groff renders it (place markers stand for any value).

#include "delivered_texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using delivered_texts::quotes;
using delivered_texts::simplified;

QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A text with its no-break spaces as plain ones: groff draws a no-break space of the page
// (U+00A0, or po4a's "\\ " where it wraps a line) as a blank that does not break.
QString with_plain_spaces(QString text) {
    return simplified(text.replace(QChar(0x00a0), ' ').replace(QChar(0x202f), ' '));
}

// The window's texts in a language, by id, with plain spaces.
QMap<QString, QString> translated_texts(const QString& language) {
    QFile file(":/resources/settings_GUI." + language + ".json");
    QMap<QString, QString> texts;
    if (!file.open(QIODevice::ReadOnly)) {
        return texts;
    }
    const QJsonObject translated =
        QJsonDocument::fromJson(file.readAll()).object().value("texts").toObject();
    for (auto text = translated.begin(); text != translated.end(); ++text) {
        texts.insert(text.key(), with_plain_spaces(text.value().toString()));
    }
    return texts;
}

// The page as plain text on one endless line: no hyphenation, no bold or underline. A
// translated page is UTF-8, which preconv (-k) reads.
QString rendered_page(const QString& path = QStringLiteral(VELANTO_MANUAL_PAGE)) {
    QProcess groff;
    groff.start("groff", {"-k", "-man", "-Tutf8", "-rHY=0", "-rLL=5000n", "-P-cbou", path});
    if (!groff.waitForFinished(30000) || groff.exitCode() != 0) {
        return {};
    }
    return simplified(QString::fromUtf8(groff.readAllStandardOutput()));
}

} // namespace

class TestManualPage : public QObject {
    Q_OBJECT

    QString page_;
    QString readme_;
    QMap<QString, QString> texts_;

private slots:
    void initTestCase() {
        page_ = rendered_page();
        QVERIFY2(!page_.isEmpty(), "groff cannot render " VELANTO_MANUAL_PAGE);
        readme_ = simplified(read_file(VELANTO_README));
        QVERIFY(!readme_.isEmpty());
        texts_ = delivered_texts::label_texts();
        QVERIFY(!texts_.isEmpty());
    }

    void options_of_the_readme() {
        // The rows of the README's option table begin with the option names in backticks.
        static const QRegularExpression row("^\\| `(-\\w)`, `(--[\\w-]+)` \\|",
                                            QRegularExpression::MultilineOption);
        QStringList options;
        auto rows = row.globalMatch(read_file(VELANTO_README));
        while (rows.hasNext()) {
            const QRegularExpressionMatch match = rows.next();
            options << match.captured(1) << match.captured(2);
        }
        QVERIFY2(options.size() >= 6, qPrintable(options.join(' ')));
        for (const QString& option : options) {
            QVERIFY2(page_.contains(option), qPrintable(option + " is not in the page"));
        }
    }

    void bootloader_steps() {
        for (const char* id : {"7a", "7b", "7c", "9"}) {
            // The window numbers its steps; the page lists them in its own words around
            // the same instructions.
            const QString step = texts_.value(id).section(". ", 1);
            QVERIFY2(!step.isEmpty(), id);
            QVERIFY2(page_.contains(step, Qt::CaseInsensitive),
                     qPrintable(QString("%1: \"%2\" is not in the page").arg(id, step)));
        }
    }

    void translated_pages_quote_the_translated_window_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
    }

    // The German and French pages quote the notices as the window shows them in that
    // language, wherever the English page quotes the English ones, and the steps too.
    void translated_pages_quote_the_translated_window() {
        QFETCH(QString, language);
        const QString page = with_plain_spaces(
            rendered_page(QString(VELANTO_MANUAL_PAGES_DIR "/%1/velanto-upgrade.1").arg(language)));
        QVERIFY2(!page.isEmpty(), qPrintable(language));
        QVERIFY2(!page.contains("@PROJECT_VERSION@"), "the version is not filled in");
        const QMap<QString, QString> translated = translated_texts(language);
        int quoted = 0;
        for (auto text = texts_.cbegin(); text != texts_.cend(); ++text) {
            if (!text.key().startsWith("notice_") || !quotes(page_, text.value())) {
                continue;
            }
            ++quoted;
            const QString words = translated.value(text.key());
            QVERIFY2(!words.isEmpty(), qPrintable(text.key()));
            QVERIFY2(
                quotes(page, words),
                qPrintable(
                    QString("%1: \"%2\" is not in the %3 page").arg(text.key(), words, language)));
        }
        QVERIFY2(quoted >= 10, "the English page quotes hardly any notice");
    }

    void troubleshooting_texts_of_the_readme() {
        int shown = 0;
        for (auto text = texts_.cbegin(); text != texts_.cend(); ++text) {
            if (!text.key().startsWith("notice_") || !quotes(readme_, text.value())) {
                continue;
            }
            ++shown;
            QVERIFY2(quotes(page_, text.value()),
                     qPrintable(QString("%1: \"%2\" is in the README, not in the page")
                                    .arg(text.key(), text.value())));
        }
        QVERIFY2(shown >= 10, "the README quotes hardly any notice");
    }
};

QTEST_GUILESS_MAIN(TestManualPage)
#include "test_manual_page.moc"
