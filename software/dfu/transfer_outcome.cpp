#include "transfer_outcome.h"

#include "support_misc.h"
#include "transfer.h"

#include <QDebug>

namespace DFU {

namespace {

RunOptions naming(const DeviceItem& unit, RunOptions options) {
    options.unit_arguments = unit.selector_arguments();
    return options;
}

} // namespace

CommandResult download_FW_with_result(const DeviceItem& unit, const QString& image_path,
                                      const RunOptions& options) {
    return run_command(download_FW, {image_path}, naming(unit, options));
}

DownloadOutcome download_FW_judged(const DeviceItem& unit, const QString& image_path,
                                   const RunOptions& options) {
    DownloadOutcome outcome;
    outcome.run = download_FW_with_result(unit, image_path, options);
    outcome.judged = judge_write(outcome.run);
    if (outcome.run.exit_code != 0) {
        qInfo() << outcome.judged;
    }
    return outcome;
}

CommandResult upload_FW_with_result(const DeviceItem& unit, const QString& path, int byte_count,
                                    const RunOptions& options) {
    support_misc::ensure_file_is_deleted(path);
    const QString range = QString("0x08000000:%1").arg(byte_count);
    CommandResult result = run_command(upload_FW, {"-s", range, "-U", path}, naming(unit, options));
    if (result.exit_code != 0) {
        // A partial read-back would only fill the disk (and a full disk stays full).
        support_misc::ensure_file_is_deleted(path);
    }
    return result;
}

VerifyOutcome verify_FW_with_result(const DeviceItem& unit, const QString& desired_path,
                                    const QString& upload_path, const RunOptions& options) {
    VerifyOutcome outcome;
    const int byte_count = size_of_binary_file(desired_path);
    if (byte_count <= 0) {
        return outcome;
    }
    outcome.upload = upload_FW_with_result(unit, upload_path, byte_count, options);
    outcome.uploaded = outcome.upload.exit_code == 0;
    outcome.matches = outcome.uploaded && compare_FW_bin_files(desired_path, upload_path);
    return outcome;
}

} // namespace DFU
