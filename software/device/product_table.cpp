/*
 * Keeps the fixed rows describing the product types and searches them from the first row on, with
 * product_table() owning the rows, products naming the same object, and each find returning end()
 * when nothing matches, so callers must check before dereferencing.
 */
#include "product_table.h"

#include <algorithm>

namespace Device {

// Built on first use, so that lookups from other static initialisers find the rows too.
const Products& product_table() {
    static const Products rows = {
        {invalid, "invalid", "Invalid", "N/A", "N/A"},
        {undefined, "undefined", "Undefined", "?", "?"},
        {MORV, "MORV", "Morvane", "Kal-40", "Kal-40 Zephyx"},
        {NESK, "NESK", "Neska", "J9", "J9 Zephyx"},
        {J9P, "J9P", "J9p", "J9 Production", "J9 Production"},
        {SULV, "SULV", "Sulva", "R5V", "Velanto R5V"},
        {IVRA, "IVRA", "Ivra", "IVRA", "Velanto IVRA"},
        {GUSK, "GUSK", "Belmaro", "L60", "Velanto L60 Extra<br>Velanto L60"},
        {unknown, "unknown", "Unknown", "unknown", "unknown"},
    };
    return rows;
}

const Products& products = product_table();

Products::const_iterator Products::find(Type t) const {
    return std::find_if(begin(), end(), [t](const Product& row) { return row.type == t; });
}

// A byte that equals no row's type gives end(), not the unknown row.
Products::const_iterator Products::find(unsigned char c) const {
    return find(static_cast<Type>(c));
}

Products::const_iterator Products::find(const QString& s) const {
    return std::find_if(begin(), end(), [&s](const Product& row) { return row.id == s; });
}

} // namespace Device
