/*
 * Writes record entries as text, JSON or CSV, and shortens the paths in log lines. For JSON and
 * CSV, values() flattens an Entry into a row of QVariants that stands position by position beside
 * field_names(); a null QVariant becomes null in JSON and nothing in CSV. text_line takes its few
 * fields straight from the entry and shows local time, while the other two get UTC through
 * iso_utc. write_entries joins the lines and adds a line end where the format's own function has
 * not.
 */
#include "formats.h"

#include "attempt_names.h"
#include "product.h"

#include <QRegularExpression>
#include <QVariant>
#include <cstdio>
#include <ctime>
#include <utility>

namespace record {

namespace {

using Field = std::pair<QString, QVariant>; // a null QVariant: not known

QVariant text_or_null(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The calendar time of a moment, in UTC or the local zone, and its milliseconds; by the C
// library, some ten times faster than QDateTime's formatting, which a history of thousands of
// lines feels.
struct Broken {
    std::tm tm{};
    int milliseconds = 0;
};

Broken broken_down(const QDateTime& moment, bool local) {
    const qint64 ms = moment.toMSecsSinceEpoch();
    std::time_t seconds = std::time_t(ms / 1000);
    Broken broken;
    broken.milliseconds = int(ms % 1000);
    // Integer division rounds toward zero, so a moment before 1970 needs a step back: -1 ms gives
    // second 0 and remainder -1, corrected to second -1 and 999 ms.
    if (broken.milliseconds < 0) {
        broken.milliseconds += 1000;
        --seconds;
    }
    if (local) {
        localtime_r(&seconds, &broken.tm);
    } else {
        gmtime_r(&seconds, &broken.tm);
    }
    return broken;
}

std::vector<QVariant> values(const Entry& entry) {
    const upgrade::Attempt& a = entry.attempt;
    const Context& c = entry.context;
    // The order and number of these values must match field_names(): json_line pairs the two by
    // index, and csv_line's fields stand under a header made from the names. A new field goes into
    // both lists at the same place.
    return {
        a.attempt_id,
        a.serial,
        a.usb_path,
        Device::to_QString(a.product),
        text_or_null(a.revision_before),
        text_or_null(a.revision_after),
        text_or_null(a.image_revision),
        text_or_null(QString::fromLatin1(a.image_sha256.toHex())),
        upgrade::verdict_name(a.verdict),
        upgrade::phase_name(a.phase),
        a.percent,
        a.write ? QVariant(upgrade::write_name(*a.write)) : QVariant(),
        outcome_word(a),
        a.dfu_exit_code ? QVariant(*a.dfu_exit_code) : QVariant(),
        upgrade::fault_name(a.fault),
        upgrade::origin_name(a.origin),
        text_or_null(iso_utc(a.started_at)),
        text_or_null(iso_utc(a.ended_at)),
        c.bench,
        c.host,
        text_or_null(c.user),
        c.program_version,
        c.dfu_util_version,
        forwarded_name(entry.forwarded),
        text_or_null(entry.forward_reason),
    };
}

void append_json_string(QString& out, const QString& text) {
    out += '"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029) {
                out += QString("\\u%1").arg(int(c.unicode()), 4, 16, QChar('0'));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

QString csv_field(const QVariant& value) {
    if (value.isNull()) {
        return QString();
    }
    QString text = value.toString();
    // The text 3" pipe, long comes out as "3"" pipe, long".
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r')) {
        text.replace("\"", "\"\"");
        return "\"" + text + "\"";
    }
    return text;
}

} // namespace

const QStringList& field_names() {
    static const QStringList names = {
        "attempt_id",     "serial",          "usb_path",         "product",       "revision_before",
        "revision_after", "image_revision",  "image_sha256",     "verdict",       "phase",
        "percent",        "write",           "outcome",          "dfu_exit_code", "fault",
        "origin",         "started_at",      "ended_at",         "bench",         "host",
        "user",           "program_version", "dfu_util_version", "forwarded",     "forward_reason",
    };
    return names;
}

QString iso_utc(const QDateTime& moment) {
    if (!moment.isValid()) {
        return QString();
    }
    const Broken b = broken_down(moment, false);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", b.tm.tm_year + 1900,
                  b.tm.tm_mon + 1, b.tm.tm_mday, b.tm.tm_hour, b.tm.tm_min, b.tm.tm_sec,
                  b.milliseconds);
    return QString::fromLatin1(text);
}

QString text_line(const Entry& entry) {
    const upgrade::Attempt& a = entry.attempt;
    QString line;
    line.reserve(112);
    // Fills the digits from the right, so 7 in two digits gives "07". The array holds at most 8
    // digits and gets no terminator; the length is passed along instead.
    auto number = [&line](int value, int digits) {
        char text[8];
        for (int i = digits - 1; i >= 0; --i, value /= 10) {
            text[i] = char('0' + value % 10);
        }
        line.append(QLatin1String(text, digits));
    };
    // A field as given, or "?" when empty; control characters would break the line.
    auto field = [&line](const QString& text, QLatin1String before = QLatin1String("  ")) {
        line += before;
        if (text.isEmpty()) {
            line += '?';
            return;
        }
        // Cleaning starts at the part appended just now. The pointer from line.data() stays good
        // because nothing is appended during the loop.
        const int from = line.size();
        line += text;
        QChar* chars = line.data();
        for (int i = from; i < line.size(); ++i) {
            if (chars[i].unicode() < 0x20 || chars[i].unicode() == 0x7f) {
                chars[i] = ' ';
            }
        }
    };
    if (a.started_at.isValid()) {
        // Binding a reference to the member keeps the whole temporary Broken alive to the end of
        // this block.
        const std::tm& tm = broken_down(a.started_at, true).tm;
        number(tm.tm_year + 1900, 4);
        line += '-';
        number(tm.tm_mon + 1, 2);
        line += '-';
        number(tm.tm_mday, 2);
        line += ' ';
        number(tm.tm_hour, 2);
        line += ':';
        number(tm.tm_min, 2);
        line += ':';
        number(tm.tm_sec, 2);
    } else {
        line += '?';
    }
    field(entry.context.bench);
    field(a.serial);
    const auto product = Device::products.find(a.product);
    // A product that the table does not list is shown by its Device::to_QString text.
    field(product == Device::products.end() ? Device::to_QString(a.product) : product->name);
    field(a.revision_before);
    line += ' ';
    line += QChar(0x2192);
    field(a.revision_after, QLatin1String(" "));
    field(outcome_word(a));
    return line;
}

QString json_line(const Entry& entry) {
    const std::vector<QVariant> row = values(entry);
    const QStringList& names = field_names();
    QString out = "{";
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append_json_string(out, names[int(i)]);
        out += ':';
        // An int goes out as a bare number and any other type that is not null as a quoted string,
        // so a new numeric field must enter values() as an int to be a JSON number.
        const QVariant& value = row[i];
        if (value.isNull()) {
            out += "null";
        } else if (value.type() == QVariant::Int) {
            out += QString::number(value.toInt());
        } else {
            append_json_string(out, value.toString());
        }
    }
    return out + "}";
}

QString csv_header() {
    return field_names().join(',') + "\r\n";
}

QString csv_line(const Entry& entry) {
    QStringList fields;
    for (const QVariant& value : values(entry)) {
        fields << csv_field(value);
    }
    return fields.join(',') + "\r\n";
}

QString write_entries(const std::vector<Entry>& entries, Format format) {
    QString out;
    // With no entries the CSV is still its header line, while text and JSON give an empty string.
    if (format == Format::csv) {
        out += csv_header();
    }
    for (const Entry& entry : entries) {
        switch (format) {
        case Format::text:
            out += text_line(entry) + "\n";
            break;
        case Format::json:
            out += json_line(entry) + "\n";
            break;
        case Format::csv:
            out += csv_line(entry);
            break;
        }
    }
    return out;
}

QString shown_log_line(const QString& line) {
    // A path starts at the line's start or after a space, a quote, "=", "(" or ":".
    static const QRegularExpression path(R"((^|[\s"'=(:])(/[^\s"'),;]*))");
    QString out;
    int from = 0;
    auto matches = path.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Group 2 is the path without the character before it, which is therefore copied through:
        // open "/tmp/a/fw.bin" becomes open "…/fw.bin".
        const int start = match.capturedStart(2);
        out += line.mid(from, start - from);
        QString full = match.captured(2);
        // Without this, "/opt/tool/" would have an empty last part; it becomes "…/tool". A lone
        // "/" keeps its slash and becomes "…/".
        while (full.endsWith('/') && full.size() > 1) {
            full.chop(1);
        }
        // The slash written here follows "…", which is not among the characters that start a path,
        // so a second pass leaves the line as it is. Forwarding errors do pass twice, in reason_of
        // and at the end of forward_pending.
        out += QString::fromUtf8("\u2026/") + full.mid(full.lastIndexOf('/') + 1);
        from = match.capturedEnd(2);
    }
    return out + line.mid(from);
}

} // namespace record
