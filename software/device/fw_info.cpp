#include "fw_info.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace Device {

namespace {

constexpr char begin_marker[] = "\x12\x47\x23\x01"; // 0x01234712, little-endian
constexpr char end_marker[] = "\x13\x47\x23\x01";   // 0x01234713, little-endian
constexpr int field_size = 32;
constexpr int name_offset = 8;
constexpr int revision_offset = 40;
constexpr int header_size = 72; // markers and pairs are counted from here
constexpr int pair_size = 2 * field_size;
constexpr int last_marker_offset = 1948;
constexpr int text_width = 31; // the longest text a field holds

// Length of the text in the first `available` bytes (at most one field) at s; -1 only for a
// whole field without NUL.
int text_length(const char* s, int available) {
    const void* nul = std::memchr(s, '\0', available);
    if (nul) {
        return int(static_cast<const char*>(nul) - s);
    }
    return available == field_size ? -1 : available;
}

QString empty_text() {
    return QString(QLatin1String(""));
}

} // namespace

int local_strlen(const char* s) {
    return text_length(s, field_size);
}

QString get_string(const QByteArray& data, int pos) {
    if (pos < 0 || pos >= data.size()) {
        return empty_text();
    }
    const char* field = data.constData() + pos;
    const int length = text_length(field, std::min(field_size, data.size() - pos));
    if (length < 0) {
        return QString();
    }
    return length == 0 ? empty_text() : QString::fromUtf8(field, length);
}

FW_Info make_FW_Info(QByteArray data) {
    // Both searches start at the beginning: an end marker is not looked for after beg.
    const int beg = data.indexOf(begin_marker);
    const int end = data.indexOf(end_marker);
    if (beg < 0 || end < 0) {
        qDebug() << "index_beg = " << beg << "index_end = " << end;
        return {};
    }
    if (beg > last_marker_offset || end > last_marker_offset) {
        return {};
    }
    const int pair_bytes = end - beg - header_size;
    if (pair_bytes < 0 || pair_bytes % pair_size != 0) {
        qDebug() << "index_beg = " << beg << "index_end = " << end
                 << "nr_of_pair_bytes =" << pair_bytes;
        return {};
    }

    // From here on every field lies between the two markers, inside data.
    FW_Info info;
    info.product = make_ProductInfo(read_ProductInfoRaw(data.constData() + beg + 4));
    info.name = get_string(data, beg + name_offset);
    info.revision = get_string(data, beg + revision_offset);
    for (int pair = beg + header_size; pair < end; pair += pair_size) {
        const QString key = get_string(data, pair);
        const QString value = get_string(data, pair + field_size);
        if (key.isEmpty() || value.isEmpty()) {
            break;
        }
        info.details.emplace_back(key, value);
    }
    info.valid = true;
    return info;
}

FW_Info make_FW_Info(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return make_FW_Info(file.readAll());
}

FW_Info::operator QString() const {
    QString text = "FW info:\n";
    if (!valid) {
        return text + "\tInvalid";
    }
    text += QString("  Type: %1\n").arg(QString(product));
    text += "  Name: " + name + "\n";
    text += "  Rev.: " + revision + "\n";
    text += "  Details:";
    for (const auto& [key, value] : details) {
        text += "\n    " + key.leftJustified(text_width) + ": " + value.leftJustified(text_width);
    }
    return text;
}

QDebug operator<<(QDebug debug, const FW_Info& info) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(info);
    return debug;
}

} // namespace Device
