#pragma once

#include "product.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QtGlobal>

// The unit's OTP block: zero or more 16-byte records, of which the one at the last marker
// counts.
namespace Device {

struct OTP_Info {
    ProductInfo product;
    quint8 payload[8] = {}; // record bytes 8 to 15, not interpreted
    bool valid = false;     // a record was found and its product type is usable
    bool blank = false;     // the block is empty or holds nothing but 0xFF

    QString product_name() const { return product.product_name(); }

    // "OTP info:\nMarker valid|invalid\nProduct: <product text>\n"
    operator QString() const;
};

// Decodes a block; never reads past its end.
OTP_Info make_OTP_Info(const QByteArray& block);

// Decodes the whole file; the default OTP_Info if it cannot be opened.
OTP_Info make_OTP_Info(QString path);

// A literal or C string is a file name, not block content.
inline OTP_Info make_OTP_Info(const char* path) {
    return make_OTP_Info(QString(path));
}

QDebug operator<<(QDebug debug, const OTP_Info& info);

} // namespace Device
