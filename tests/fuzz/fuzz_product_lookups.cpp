/*
 * Runs the same input through two kinds of product lookup: by stored type byte, when there are
 * enough bytes, and by identifier text, for input of any length. Traps fire when a decoded record
 * loses its type byte or when the two text lookups disagree.
 */
#include "product.h"
#include "quiet_log.h"

#include <QDebug>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

// The product type codes and identifiers: stored bytes and texts looked up in the table.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader gets a bare pointer without a length, so this check is what keeps it inside the
    // input.
    if (size >= 4) {
        const Device::ProductInfoRaw raw =
            Device::read_ProductInfoRaw(reinterpret_cast<const char*>(data));
        const Device::ProductInfo info = Device::make_ProductInfo(raw);
        if (info.raw_type != data[0]) {
            __builtin_trap();
        }
        (void)QString(info);
        (void)info.product_name_full();
        QString out;
        QDebug(&out) << info << info.type;
    }
    if (size >= 1) {
        const auto type = static_cast<Device::Type>(data[0]); // any byte, with a row or not
        std::ostringstream out;
        out << type;
        (void)Device::to_QString(type);
        (void)Device::is_known(Device::to_Type(data[0]));
        (void)Device::products.find(data[0]);
    }
    const QString id = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const Device::Type by_id = Device::to_Type(id);
    const auto row = Device::products.find(id);
    // A row must be found exactly when the text is not empty and maps to a known type.
    if ((row != Device::products.end()) != (by_id != Device::unknown && !id.isEmpty())) {
        __builtin_trap();
    }
    return 0;
}
