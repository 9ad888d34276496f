/*
 * Reduces the transfers of transfer_outcome.h to an exit code, a verdict or a small struct, for
 * callers that do not need dfu-util's output. Proving the image, running the tool and deleting old
 * read-backs all happen in the _with_result functions called here. The two file helpers touch no
 * unit and work on files alone.
 */
#include "transfer.h"

#include "command.h"
#include "files.h"
#include "transfer_outcome.h"

#include <QFile>
#include <utility>

namespace DFU {

int download_FW_to_device(const DeviceItem& unit, QString path, const RunOptions& options) {
    return download_FW_with_result(unit, path, options).exit_code;
}

int upload_FW_from_device(const DeviceItem& unit, QString path, int byte_count,
                          const RunOptions& options) {
    return upload_FW_with_result(unit, path, byte_count, options).exit_code;
}

int size_of_binary_file(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return int(file.size());
}

bool compare_FW_bin_files(QString first_path, QString second_path) {
    const int first_size = size_of_binary_file(first_path);
    // Covers both -1 (unreadable) and 0, so two empty files do not count as equal.
    if (first_size <= 0) {
        return false;
    }
    // An unreadable second file gives -1, which cannot equal the positive first size.
    if (size_of_binary_file(second_path) != first_size) {
        return false;
    }
    QFile first(first_path);
    QFile second(second_path);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)) {
        return false;
    }
    // QByteArray equality compares lengths as well as every byte.
    return first.readAll() == second.readAll();
}

VerifyResult verify_FW_on_device(const DeviceItem& unit, QString desired_path, QString upload_path,
                                 const RunOptions& options) {
    // A failed upload shows as matches false with a non-zero exit code; a successful one that read
    // back other bytes shows as matches false with 0.
    const VerifyOutcome outcome = verify_FW_with_result(unit, desired_path, upload_path, options);
    VerifyResult result;
    result.image = outcome.image;
    result.matches = outcome.matches;
    result.upload_exit_code = outcome.upload.exit_code;
    return result;
}

bool upload_and_compare_FW_bin(const DeviceItem& unit, QString desired_path, QString upload_path,
                               const RunOptions& options) {
    return verify_FW_on_device(unit, std::move(desired_path), std::move(upload_path), options)
        .matches;
}

} // namespace DFU
