#include "device_info.h"

#include "files.h"
#include "platform.h"
#include "support_misc.h"

namespace DFU {

DeviceInfo::operator QString() const {
    QString text = "DeviceInfo:\n";
    if (valid) {
        text += QString("\tDevice type:\t%1\n").arg(int(device_type));
        text += "\tFW_revision:\t" + FW_revision + "\n";
    } else {
        text += "Invalid";
    }
    return text;
}

QDebug operator<<(QDebug debug, const DeviceInfo& info) {
    QDebugStateSaver saver(debug);
    debug.noquote() << QString(info);
    return debug;
}

namespace {

RunOptions naming(const DeviceItem& unit, RunOptions options) {
    options.unit_arguments = unit.selector_arguments();
    return options;
}

} // namespace

Device::FW_Info read_FW_Info(const DeviceItem& unit, const RunOptions& options) {
    const QString path = Files::working_path(Files::uploaded_FW_info_fileName_bin);
    // A file left by an earlier unit must never be decoded as this unit's block.
    support_misc::ensure_file_is_deleted(path);
    if (run_command(upload_FW_info, {path}, naming(unit, options)).exit_code != 0) {
        return {};
    }
    return Device::make_FW_Info(path);
}

CommandResult read_device_info(const DeviceItem& unit, DeviceInfo* info,
                               const RunOptions& options) {
    const QString path = Files::working_path(Files::uploaded_OTP_fileName_bin);
    support_misc::ensure_file_is_deleted(path);
    CommandResult result = run_command(upload_OTP, {path}, naming(unit, options));
    if (result.exit_code != 0) {
        return result;
    }

    info->OTP_info = Device::make_OTP_Info(path);
    if (info->OTP_info.blank) {
        qInfo().noquote() << result.output + "OTP is blank.\n";
    }
    info->device_type = info->OTP_info.product.type;
    info->valid = true;
    qInfo() << QString(info->OTP_info);

    info->FW_info = read_FW_Info(unit, options);
    // A service build may also upgrade a unit that was never programmed.
    const bool accepted = info->FW_info.product == info->OTP_info.product ||
                          (info->OTP_info.blank && have_service_build());
    if (accepted) {
        info->FW_revision = info->FW_info.revision;
        qInfo().noquote() << QString(*info);
        qInfo().noquote() << QString(info->FW_info);
    } else {
        result.output += "FW assumed invalid because of product type mismatch.";
        result.output += "\nOTP contains" + QString(info->OTP_info.product);
        result.output += "\nwhereas FW contains\n" + QString(info->FW_info);
        qInfo().noquote() << result.output;
        info->FW_info.valid = false;
    }
    return result;
}

} // namespace DFU
