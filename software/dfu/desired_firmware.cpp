#include "desired_firmware.h"

#include "carried_files.h"
#include "files.h"

#include <QDebug>
#include <QFile>

namespace DFU {

namespace {

// The information block sits in the image's first 2048 bytes, as in a unit's flash.
constexpr qint64 info_block_span = 2048;

DesiredFirmware described(const Device::FW_Info& info) {
    DesiredFirmware firmware;
    firmware.info = info;
    firmware.type = info.product.type;
    firmware.revision = info.revision;
    firmware.size = Files::carried_size(Files::desired_FW_bin);
    firmware.sha256 = Files::carried_sha256(Files::desired_FW_bin);
    return firmware;
}

} // namespace

DesiredFirmware carried_desired_firmware() {
    QFile image(":resources/" + Files::desired_FW_fileName_bin);
    if (!image.open(QIODevice::ReadOnly)) {
        return described(Device::FW_Info());
    }
    return described(Device::make_FW_Info(image.read(info_block_span)));
}

DesiredFirmware desired_firmware() {
    return described(desired_FW_Info());
}

Device::FW_Info read_FW_Info_from_desired_FW() {
    const QString path = Files::working_path(Files::desired_FW_fileName_bin);
    qDebug() << "Reading desired FW_Info from " << path;
    return Device::make_FW_Info(path);
}

const Device::FW_Info& desired_FW_Info() {
    // Initialised exactly once, thread-safely, and kept until the process ends.
    static const Device::FW_Info desired = read_FW_Info_from_desired_FW();
    return desired;
}

} // namespace DFU
