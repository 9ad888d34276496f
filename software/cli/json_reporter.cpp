/*
 * Builds each event's line by hand, so that "event" and "time" stand before the sorted facts, then
 * writes and flushes it.
 */
#include "json_reporter.h"

#include <QJsonDocument>

namespace cli {

QByteArray JsonReporter::line(const Event& event, const QDateTime& time) {
    return line(event_name(event.kind), event.facts, time);
}

QByteArray JsonReporter::line(const QString& name, const QJsonObject& event_facts,
                              const QDateTime& time) {
    // The name goes in unescaped, so it must hold no quote or backslash.
    QByteArray text = "{\"event\":\"" + name.toUtf8() + "\",\"time\":\"" +
                      time.toUTC().toString(Qt::ISODateWithMs).toUtf8() + "\"";
    // QJsonObject orders its keys; the facts follow the event's name.
    const QByteArray facts = QJsonDocument(event_facts).toJson(QJsonDocument::Compact);
    // Empty facts are "{}", two bytes, and add nothing; {"percent":5} loses its braces and adds
    // ,"percent":5.
    if (facts.size() > 2) {
        text += "," + facts.mid(1, facts.size() - 2);
    }
    return text + "}";
}

void JsonReporter::report(const Event& event) {
    const QByteArray text = line(event, QDateTime::currentDateTimeUtc()) + "\n";
    std::fwrite(text.constData(), 1, size_t(text.size()), out_);
    std::fflush(out_);
}

} // namespace cli
