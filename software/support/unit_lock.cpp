#include "unit_lock.h"

namespace support {

QString unit_lock_name(const QString& serial) {
    return "velanto-unit-" + serial + ".lock";
}

} // namespace support
