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

namespace {

// Uploads into path, deleted first; a failed upload leaves no partial file behind (on a
// full disk that would keep it full).
CommandResult upload_into(CmdID id, const QString& path, const DeviceItem& unit,
                          const RunOptions& options) {
    // A file left by an earlier unit must never be decoded as this unit's block.
    support_misc::ensure_file_is_deleted(path);
    CommandResult result = run_command(id, {path}, naming(unit, options));
    if (result.exit_code != 0) {
        support_misc::ensure_file_is_deleted(path);
    }
    return result;
}

} // namespace

CommandResult read_FW_Info_block(const DeviceItem& unit, Device::FW_Info* info,
                                 const RunOptions& options) {
    const QString path =
        Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, unit.serial);
    CommandResult result = upload_into(upload_FW_info, path, unit, options);
    *info = result.exit_code == 0 ? Device::make_FW_Info(path) : Device::FW_Info();
    return result;
}

Device::FW_Info read_FW_Info(const DeviceItem& unit, const RunOptions& options) {
    Device::FW_Info info;
    read_FW_Info_block(unit, &info, options);
    return info;
}

CommandResult read_device_info(const DeviceItem& unit, DeviceInfo* info, const RunOptions& options,
                               bool* block_failed) {
    if (block_failed) {
        *block_failed = false;
    }
    const QString path = Files::unit_working_path(Files::uploaded_OTP_fileName_bin, unit.serial);
    CommandResult result = upload_into(upload_OTP, path, unit, options);
    if (result.exit_code != 0) {
        return result;
    }
    const DeviceInfo before = *info;

    info->OTP_info = Device::make_OTP_Info(path);
    if (info->OTP_info.blank) {
        qInfo().noquote() << result.output + "OTP is blank.\n";
    }
    info->device_type = info->OTP_info.product.type;
    info->valid = true;
    qInfo() << QString(info->OTP_info);

    // A failed read of the information block is a failed read of the unit, never a unit
    // without firmware of its own: nothing may be written on the strength of it.
    const CommandResult block = read_FW_Info_block(unit, &info->FW_info, options);
    if (block.exit_code != 0) {
        *info = before;
        if (block_failed) {
            *block_failed = true;
        }
        return block;
    }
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
