/*
 * Translates between stored type codes, table rows and text. Stored bytes pass through
 * read_ProductInfoRaw() and make_ProductInfo(), which looks the code up and keeps the original
 * beside the result. The name and text functions go through row_of(), and each supplies its own
 * fallback when there is no row.
 */
#include "product.h"

#include "product_table.h"

#include <QtEndian>
#include <ostream>

namespace Device {

namespace {

const Product* row_of(Type t) {
    const Products& rows = product_table();
    const auto it = rows.find(t);
    return it == rows.end() ? nullptr : &*it;
}

QString hex_byte(int value) {
    return QString("%1").arg(value, 2, 16, QChar('0'));
}

} // namespace

ProductInfoRaw read_ProductInfoRaw(const char* bytes) {
    // Gives the same value on any host byte order and needs no alignment, so a record may start at
    // any offset in an image.
    return qFromLittleEndian<quint32>(bytes);
}

QString ProductInfo::product_name() const {
    const Product* row = row_of(type);
    return row ? row->name : QString();
}

QString ProductInfo::product_name_full() const {
    const Product* row = row_of(type);
    return row ? row->name_full : QString();
}

ProductInfo::operator QString() const {
    QString text = QString("ProductInfo: %1 (%2)").arg(to_QString(type)).arg(int(type));
    const bool reserved_changed = reserved[0] != 0xFF || reserved[1] != 0xFF || reserved[2] != 0xFF;
    if (type == unknown || reserved_changed) {
        // For an unknown type the number in parentheses is 254, so only this suffix shows the
        // stored code: 07 without a row and untouched reserved bytes give "(254) [07 ff ff ff]".
        text += QString(" [%1 %2 %3 %4]")
                    .arg(hex_byte(raw_type), hex_byte(reserved[0]), hex_byte(reserved[1]),
                         hex_byte(reserved[2]));
    }
    return text;
}

bool is_valid(Type t) {
    return t != invalid && t != undefined;
}

bool is_known(Type t) {
    return is_valid(t) && t != unknown;
}

Type to_Type(unsigned char c) {
    const Product* row = row_of(static_cast<Type>(c));
    return row ? row->type : unknown;
}

Type to_Type(QString s) {
    if (s.isEmpty()) {
        return invalid;
    }
    const Products& rows = product_table();
    const auto it = rows.find(s);
    return it == rows.end() ? unknown : it->type;
}

QString to_QString(Type t) {
    const Product* row = row_of(t);
    return row ? row->id : QString("impossible type");
}

std::string to_string(Type t) {
    return to_QString(t).toStdString();
}

std::ostream& operator<<(std::ostream& out, Type t) {
    return out << to_string(t);
}

QDebug operator<<(QDebug debug, Type t) {
    QDebugStateSaver saver(debug);
    debug.noquote() << to_QString(t);
    return debug;
}

ProductInfo make_ProductInfo(ProductInfoRaw raw) {
    ProductInfo info;
    // The lowest byte is the code: 0xFFFFFF1E gives code 0x1E (30) and three reserved bytes of
    // 0xFF.
    const quint8 code = raw & 0xFF;
    info.type = to_Type(code);
    info.reserved[0] = (raw >> 8) & 0xFF;
    info.reserved[1] = (raw >> 16) & 0xFF;
    info.reserved[2] = (raw >> 24) & 0xFF;
    info.raw_type = code;
    return info;
}

// Two different codes without a row both become unknown, so they compare equal when their reserved
// bytes agree.
bool operator==(const ProductInfo& a, const ProductInfo& b) {
    return a.type == b.type && a.reserved[0] == b.reserved[0] && a.reserved[1] == b.reserved[1] &&
           a.reserved[2] == b.reserved[2];
}

bool operator!=(const ProductInfo& a, const ProductInfo& b) {
    return !(a == b);
}

QDebug operator<<(QDebug debug, const ProductInfo& info) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(info);
    return debug;
}

} // namespace Device
