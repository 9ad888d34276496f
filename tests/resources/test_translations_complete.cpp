// Every text the user sees has its German and French version: the settings file's texts in
// settings_GUI.<language>.json (as the resources hold them), the texts in code in the
// Qt .ts files, all finished, and the desktop entry's, the metainfo's and the manual pages'
// in the gettext catalogues of packaging/linux/po. A text added in English without its
// translations fails here, and the message names what is missing.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <utility>

namespace {

// Two tests run once per language and check the settings texts by id and the code texts message by
// message. Both gather the names of failing texts in lists before they check, so one run shows
// every text with the same kind of fault. Both compare a text with its translation through
// markers(), and the settings texts through tags() as well. A resource that is missing or is not a
// JSON object comes back as an empty object, so the callers must check that they got content.
QJsonObject json_resource(const QString& name) {
    QFile file(":resources/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The place markers of a text, sorted: %1 to %99 and the progress bar's %p.
QStringList markers(const QString& text) {
    // Sorting lets a translation reorder the markers: "%2 of %1" and "%1 of %2" both give %1, %2.
    // Repeats stay in the list, so a marker used twice must appear twice in the translation.
    QStringList found;
    auto it = QRegularExpression("%(\\d{1,2}|p)").globalMatch(text);
    while (it.hasNext()) {
        found << it.next().captured(0);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The markup of a rich text, in order: a translation changes words, not the styling.
QStringList tags(const QString& text) {
    // Whole tags are kept, attributes included, and unsorted: "<b>a</b>" gives <b>, </b>, and a
    // changed attribute counts as a difference.
    QStringList found;
    auto it = QRegularExpression("<[^>]*>").globalMatch(text);
    while (it.hasNext()) {
        found << it.next().captured(0);
    }
    return found;
}

struct TsMessage {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty for a finished one
};

// Writes to *error only on failure, so the caller passes an empty string and checks it before
// using the list, which may hold just the messages read up to a parse error.
QList<TsMessage> ts_messages(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + path;
        return {};
    }
    QList<TsMessage> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            // Stays in force for the messages that follow, until the next name element.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Appended at the start tag and filled in by the source and translation elements after
            // it. A message without a translation element keeps an empty translation.
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            // The attributes must be read first: readElementText() moves the reader on to the end
            // tag, which has none.
            messages.last().type = xml.attributes().value("type").toString();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError()) {
        *error = path + ": " + xml.errorString();
    }
    return messages;
}

// A gettext catalogue (or template) by msgid: its translation and whether it is fuzzy. The
// header and the obsolete entries (#~) are left out.
struct PoEntry {
    QString translation;
    bool fuzzy = false;
};

QString po_unquoted(const QString& line) {
    const QString quoted = line.mid(line.indexOf('"') + 1).chopped(1);
    QString text;
    for (int i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            const QChar next = quoted[++i];
            text += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

QMap<QString, PoEntry> po_entries(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = "cannot open " + path;
        return {};
    }
    QMap<QString, PoEntry> entries;
    QString id;
    PoEntry entry;
    QString* field = nullptr;
    bool fuzzy = false;
    const auto finish = [&] {
        if (!id.isEmpty()) {
            entries.insert(id, entry);
        }
        id.clear();
        entry = {};
        field = nullptr;
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith("#,")) {
            fuzzy = line.contains("fuzzy");
        } else if (line.startsWith("msgid ")) {
            finish();
            entry.fuzzy = std::exchange(fuzzy, false);
            id = po_unquoted(line);
            field = &id;
        } else if (line.startsWith("msgstr ")) {
            entry.translation = po_unquoted(line);
            field = &entry.translation;
        } else if (line.startsWith('"') && field) {
            *field += po_unquoted(line);
        } else if (line.startsWith("#~")) {
            field = nullptr;
        }
    }
    finish();
    return entries;
}

// Every text of a language that the user reads: the settings file's and the .ts file's, each
// named for the message, without its markup.
QList<QPair<QString, QString>> language_texts(const QString& language) {
    QList<QPair<QString, QString>> texts;
    const QJsonObject translated =
        json_resource("settings_GUI." + language + ".json").value("texts").toObject();
    for (auto text = translated.begin(); text != translated.end(); ++text) {
        texts.append({text.key(), text.value().toString()});
    }
    QString error;
    for (const TsMessage& message :
         ts_messages(QString(VELANTO_TRANSLATIONS_DIR "/velanto_%1.ts").arg(language), &error)) {
        texts.append({message.context + ": " + message.source.left(40), message.translation});
    }
    for (auto& text : texts) {
        text.second.remove(QRegularExpression("<[^>]*>"));
    }
    // The desktop entry's, the metainfo's and the manual pages' texts; a text kept as in
    // English (the pages' commands and examples) is no sentence of the language.
    for (const QString& catalogue : {QString("%1.po"), QString("man/%1.po")}) {
        const QString path = QString(VELANTO_PACKAGING_PO_DIR "/") + catalogue.arg(language);
        const QMap<QString, PoEntry> entries = po_entries(path, &error);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry.value().translation != entry.key()) {
                texts.append({catalogue.arg(language) + ": " + entry.key().left(40),
                              entry.value().translation});
            }
        }
    }
    return texts;
}

// po4a's markup of a manual page text, in order: B<...>, I<...>, E<...>.
QStringList page_markup(const QString& text) {
    QStringList found;
    auto it = QRegularExpression("[BIE]<").globalMatch(text);
    while (it.hasNext()) {
        found << it.next().captured(0);
    }
    return found;
}

} // namespace

class TestTranslationsComplete : public QObject {
    Q_OBJECT

private slots:
    void languages_data();
    void settings_texts_data() { languages_data(); }
    void settings_texts();
    void code_texts_data() { languages_data(); }
    void code_texts();
    void packaging_texts_data();
    void packaging_texts();
    void menu_names_the_window();
    void french_spacing();
    void german_compounds();
    void notices_name_no_exit_code();
};

void TestTranslationsComplete::languages_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

void TestTranslationsComplete::settings_texts() {
    QFETCH(QString, language);
    const QJsonObject translation = json_resource("settings_GUI." + language + ".json");
    // A missing or unreadable file gives "" here and fails at once, instead of listing every id as
    // untranslated.
    QCOMPARE(translation.value("language").toString(), language);
    const QJsonObject texts = translation.value("texts").toObject();

    QStringList english_ids;
    QStringList missing;
    QStringList differing;
    for (const QJsonValue& value : json_resource("settings_GUI.json").value("labels").toArray()) {
        const QString id = value.toObject().value("id").toString();
        const QString english = value.toObject().value("text").toString();
        // Recorded before the empty text is skipped, so a translation entry for such an id does
        // not count as unknown below.
        english_ids << id;
        if (english.isEmpty()) {
            continue; // nothing to say in any language
        }
        const QString translated = texts.value(id).toString();
        if (translated.isEmpty()) {
            missing << id;
        } else if (markers(translated) != markers(english) || tags(translated) != tags(english)) {
            differing << id;
        }
    }
    // Without any labels the loop would have compared nothing and the test would pass.
    QVERIFY(!english_ids.isEmpty());
    QVERIFY2(missing.isEmpty(), qPrintable("without a translation: " + missing.join(", ")));
    QVERIFY2(differing.isEmpty(), qPrintable("place markers or markup differ from the English: " +
                                             differing.join(", ")));
    // The other direction: ids left in the translation after the English label was renamed or
    // removed.
    QStringList unknown;
    for (const QString& id : texts.keys()) {
        if (!english_ids.contains(id)) {
            unknown << id;
        }
    }
    QVERIFY2(unknown.isEmpty(),
             qPrintable("ids the English file does not have: " + unknown.join(", ")));
}

void TestTranslationsComplete::code_texts() {
    QFETCH(QString, language);
    QString error;
    const QString path = QString(VELANTO_TRANSLATIONS_DIR "/velanto_%1.ts").arg(language);
    const QList<TsMessage> messages = ts_messages(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    QStringList problems;
    for (const TsMessage& message : messages) {
        const QString name = message.context + ": \"" + message.source.left(40) + "\"";
        // The first match wins, so a message is reported once: an unfinished one with no text is
        // named as unfinished, not as empty. Vanished and obsolete entries fail too.
        if (!message.type.isEmpty()) {
            problems << name + " is " + message.type;
        } else if (message.translation.isEmpty()) {
            problems << name + " has an empty translation";
        } else if (markers(message.translation) != markers(message.source)) {
            problems << name + " changes the place markers";
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

void TestTranslationsComplete::packaging_texts_data() {
    QTest::addColumn<QString>("template_file"); // the English texts, as the build extracts them
    QTest::addColumn<QString>("catalogue");
    for (const char* language : {"de", "fr"}) {
        QTest::addRow("desktop entry and metainfo, %s", language) << VELANTO_PACKAGING_POT_DIR
            "/entries.pot" << QString(VELANTO_PACKAGING_PO_DIR "/%1.po").arg(language);
        QTest::addRow("manual pages, %s", language) << VELANTO_PACKAGING_POT_DIR
            "/man.pot" << QString(VELANTO_PACKAGING_PO_DIR "/man/%1.po").arg(language);
    }
}

// Every English text of the desktop entry, the metainfo and the manual pages is translated,
// finished and keeps the page's markup; the catalogue holds no text the English has dropped.
void TestTranslationsComplete::packaging_texts() {
    QFETCH(QString, template_file);
    QFETCH(QString, catalogue);
    QString error;
    const QMap<QString, PoEntry> english = po_entries(template_file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QMap<QString, PoEntry> translated = po_entries(catalogue, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!english.isEmpty());
    QStringList problems;
    for (const QString& id : english.keys()) {
        const QString name = "\"" + id.left(50) + "\"";
        const auto entry = translated.constFind(id);
        if (entry == translated.constEnd() || entry->translation.isEmpty()) {
            problems << name + " is not translated";
        } else if (entry->fuzzy) {
            problems << name + " is fuzzy";
        } else if (page_markup(entry->translation) != page_markup(id)) {
            problems << name + " changes the markup";
        }
    }
    for (const QString& id : translated.keys()) {
        if (!english.contains(id)) {
            problems << "\"" + id.left(50) + "\" is no longer in the English";
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(catalogue + " (msgmerge it with " + template_file +
                                            "):\n" + problems.join("\n")));
}

// The menu and the software centre name the tool as its window's title does.
void TestTranslationsComplete::menu_names_the_window() {
    for (const char* language : {"de", "fr"}) {
        QString error;
        const QString path = QString(VELANTO_TRANSLATIONS_DIR "/velanto_%1.ts").arg(language);
        QString title;
        for (const TsMessage& message : ts_messages(path, &error)) {
            if (message.context == "Startup" && message.source == "Velanto Firmware Upgrade Tool") {
                title = message.translation;
            }
        }
        QVERIFY2(!title.isEmpty(), language);
        const QMap<QString, PoEntry> entries =
            po_entries(QString(VELANTO_PACKAGING_PO_DIR "/%1.po").arg(language), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(entries.value("Velanto Firmware Upgrade Tool").translation, title);
    }
}

// French sets a no-break space (U+00A0 or the narrow U+202F) before : ; ! ? and a percent
// sign, and inside the guillemets. What is typed as it stands is no French sentence: the
// manual pages' commands in B<...> and I<...>, the log's English "Notice: " and the desktop
// entry's keyword list, which semicolons separate.
void TestTranslationsComplete::french_spacing() {
    static const QRegularExpression missing(
        "[^\\x{00a0}\\x{202f}][:;!?](\\s|$)|«[^\\x{00a0}\\x{202f}]|[^\\x{00a0}\\x{202f}]»|"
        "(\\d|%\\d|%p)[ ]?%(?![\\dp])");
    static const QRegularExpression typed("[BI]<[^>]*>|Notice: ");
    static const QRegularExpression keyword_list("^([^;.:!?]+;)+$");
    QStringList problems;
    for (auto [name, text] : language_texts("fr")) {
        if (keyword_list.match(text).hasMatch()) {
            continue;
        }
        text.remove(typed);
        const QRegularExpressionMatch match = missing.match(text);
        if (match.hasMatch()) {
            problems << name + ": \"" + match.captured(0) + "\"";
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

// German joins the English loan words with a hyphen: "Firmware-Version", "Firmware-Image",
// "Velanto-Firmware-Aktualisierung".
void TestTranslationsComplete::german_compounds() {
    static const QRegularExpression glued("Firmware[a-zäöüß]|Velanto Firmware");
    QStringList problems;
    for (const auto& [name, text] : language_texts("de")) {
        const QRegularExpressionMatch match = glued.match(text);
        if (match.hasMatch()) {
            problems << name + ": \"" + match.captured(0) + "\"";
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

// dfu-util's exit codes are the log's: no notice of the window names one, in any language.
void TestTranslationsComplete::notices_name_no_exit_code() {
    static const QRegularExpression exit_code("exit code|Exit-Code|code de sortie",
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList problems;
    for (const QJsonValue& value : json_resource("settings_GUI.json").value("labels").toArray()) {
        const QString id = value.toObject().value("id").toString();
        if (id.startsWith("notice_") && exit_code.match(value["text"].toString()).hasMatch()) {
            problems << "en " + id;
        }
    }
    for (const char* language : {"de", "fr"}) {
        const QJsonObject texts =
            json_resource(QString("settings_GUI.%1.json").arg(language)).value("texts").toObject();
        for (auto text = texts.begin(); text != texts.end(); ++text) {
            if (text.key().startsWith("notice_") &&
                exit_code.match(text.value().toString()).hasMatch()) {
                problems << language + QString(" ") + text.key();
            }
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
}

QTEST_GUILESS_MAIN(TestTranslationsComplete)
#include "test_translations_complete.moc"
