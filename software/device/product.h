#pragma once

#include <QDebug>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Product type codes, the fixed product table and the decoded product information that
// units and firmware images carry.
namespace Device {

// The one-byte product type code. A variable may hold any byte; values without a table row
// print as "impossible type".
enum Type : uint8_t {
    invalid = 0,
    MORV = 3,
    J9P = 11,
    IVRA = 30,
    NESK = 43,
    SULV = 132,
    GUSK = 140,
    unknown = 254,
    undefined = 255,
};

// One row of the product table.
struct Product {
    Type type;
    QString id;        // short identifier, matched by to_Type(QString) and Products::find
    QString code_name; // internal code name, never shown
    QString name;      // display name
    QString name_full; // full display name, may hold rich-text markup
};

struct Products : std::vector<Product> {
    using std::vector<Product>::vector;

    // First row with that type (or id, case-sensitive); end() if none.
    const_iterator find(Type t) const;
    const_iterator find(unsigned char c) const;
    const_iterator find(const QString& s) const;
};

// The nine rows, in table order; read-only.
extern const Products& products;

// The product information as stored: four bytes in one little-endian word. Byte 0 (least
// significant) is the type code, bytes 1 to 3 are reserved (normally 0xFF).
using ProductInfoRaw = quint32;

// Reads the four stored bytes starting at bytes (which must hold at least four).
ProductInfoRaw read_ProductInfoRaw(const char* bytes);

struct ProductInfo {
    Type type = invalid; // the code after lookup; a code without a row becomes unknown
    quint8 reserved[3] = {0xFF, 0xFF, 0xFF};
    qint32 raw_type = 0; // the stored code, kept to show an unrecognised one

    // The row's names; empty if type has no row.
    QString product_name() const;
    QString product_name_full() const;

    // "ProductInfo: <id> (<code>)", with " [tt rr rr rr]" for unknown codes or reserved
    // bytes other than FF.
    operator QString() const;
};

bool is_valid(Type t); // not 0 and not 255
bool is_known(Type t); // not 0, 254 or 255

Type to_Type(unsigned char c); // unknown if the code has no row
Type to_Type(QString s);       // invalid for an empty text, unknown if no row has that id

QString to_QString(Type t); // the row's id, or "impossible type"
std::string to_string(Type t);
std::ostream& operator<<(std::ostream& out, Type t);
QDebug operator<<(QDebug debug, Type t);

ProductInfo make_ProductInfo(ProductInfoRaw raw);

// Type and reserved bytes decide; raw_type takes no part.
bool operator==(const ProductInfo& a, const ProductInfo& b);
bool operator!=(const ProductInfo& a, const ProductInfo& b);

QDebug operator<<(QDebug debug, const ProductInfo& info);

} // namespace Device
