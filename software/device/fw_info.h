#pragma once

#include "product.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <utility>
#include <vector>

// The firmware information block near the start of every firmware image: markers, product,
// name, revision and key/value details in 32-byte text fields.
namespace Device {

struct FW_Info {
    ProductInfo product;
    QString name;
    QString revision; // compared as exact text
    std::vector<std::pair<QString, QString>> details;
    bool valid = false;

    // "FW info:\n\tInvalid", or the product, name, revision and padded detail lines.
    operator QString() const;
};

// Length of the text in the 32-byte field at s: 0 to 31, or -1 if it holds no NUL.
// Reads exactly 32 bytes.
int local_strlen(const char* s);

// The text field at pos: null if its 32 bytes hold no NUL, else the UTF-8 text before the
// NUL. A field cut short by the end of data ends there; a pos outside data gives an empty
// text.
QString get_string(const QByteArray& data, int pos);

// Decodes the block found in data; the default FW_Info if it is missing or malformed.
FW_Info make_FW_Info(QByteArray data);

// Decodes the whole file; the default FW_Info if it cannot be opened.
FW_Info make_FW_Info(QString path);

// A literal or C string is a file name, not image content.
inline FW_Info make_FW_Info(const char* path) {
    return make_FW_Info(QString(path));
}

QDebug operator<<(QDebug debug, const FW_Info& info);

} // namespace Device
