/*
 * Runs dfu-util to write one unit, read it back or verify it, and returns the run's whole
 * CommandResult. Download and verification both begin with prove_desired_image, and an image that
 * is not proven ends either before any command runs. The proven bytes then stay in memory: the
 * download hands them over as a sealed file, the verification compares the read-back with them.
 * Each run's options pass through naming(), which adds the arguments that select the unit.
 */
#include "transfer_outcome.h"

#include "sealed_file.h"
#include "support_misc.h"
#include "transfer.h"

#include <QDebug>
#include <QFile>

namespace DFU {

namespace {

// Works on its own copy of the options, so the caller's stay unchanged; unit_arguments the caller
// had set are replaced.
RunOptions naming(const DeviceItem& unit, RunOptions options) {
    options.unit_arguments = unit.selector_arguments();
    return options;
}

} // namespace

Files::ProvenFile prove_desired_image(const QString& path) {
    Files::ProvenFile proven = Files::prove_file(path, Files::desired_FW_bin);
    if (proven.proof != Files::Proof::proven) {
        qWarning().noquote() << "The firmware image" << path
                             << "is not the one the program carries:"
                             << Files::proof_name(proven.proof);
    }
    return proven;
}

namespace {

// The download, run only when the image is proven right before; *image receives the proof.
CommandResult proven_download(const DeviceItem& unit, const QString& image_path,
                              const RunOptions& options, Files::Proof* image) {
    const Files::ProvenFile proven = prove_desired_image(image_path);
    *image = proven.proof;
    if (*image != Files::Proof::proven) {
        // Stands for a run that never took place. With -1, judge_write() leaves the verdict at
        // failed, since it accepts only 0 and, under further conditions, 74.
        CommandResult refused;
        refused.exit_code = -1;
        refused.start_error = "the firmware image is " + Files::proof_name(*image);
        return refused;
    }
    // dfu-util reads the proven bytes themselves, sealed: whatever is put at the image's path
    // after its proof is never written.
    const support::SealedFile sealed(Files::desired_FW_fileName_bin, proven.bytes);
    if (!sealed.valid()) {
        qWarning() << "The proven image cannot be sealed:" << sealed.error();
        return run_command(download_FW, {image_path}, naming(unit, options));
    }
    RunOptions sealed_options = naming(unit, options);
    // Appended, so descriptors the caller asked for are kept. The sealed object must stay in scope
    // until run_command has returned, because the child reads the image through it.
    sealed_options.further_descriptors.push_back(sealed.descriptor());
    return run_command(download_FW, {sealed.path_in_child()}, sealed_options);
}

} // namespace

CommandResult download_FW_with_result(const DeviceItem& unit, const QString& image_path,
                                      const RunOptions& options) {
    Files::Proof image = Files::Proof::missing;
    return proven_download(unit, image_path, options, &image);
}

DownloadOutcome download_FW_judged(const DeviceItem& unit, const QString& image_path,
                                   const RunOptions& options) {
    DownloadOutcome outcome;
    outcome.run = proven_download(unit, image_path, options, &outcome.image);
    outcome.judged = judge_write(outcome.run);
    // A refused image has already been logged by prove_desired_image, and exit code 0 needs no
    // explanation.
    if (outcome.image == Files::Proof::proven && outcome.run.exit_code != 0) {
        qInfo() << outcome.judged;
    }
    return outcome;
}

CommandResult upload_FW_with_result(const DeviceItem& unit, const QString& path, int byte_count,
                                    const RunOptions& options) {
    // dfu-util does not upload into a file that already exists, so an old read-back has to go
    // first.
    support_misc::ensure_file_is_deleted(path);
    // Start address and length: a byte_count of 65536 gives "0x08000000:65536".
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
    const Files::ProvenFile desired = prove_desired_image(desired_path);
    outcome.image = desired.proof;
    // An empty image stops here even when proven, because an empty read-back would count as a
    // match.
    if (desired.proof != Files::Proof::proven || desired.bytes.isEmpty()) {
        return outcome;
    }
    outcome.upload = upload_FW_with_result(unit, upload_path, desired.bytes.size(), options);
    outcome.uploaded = outcome.upload.exit_code == 0;
    if (outcome.uploaded) {
        // At most one byte more than the image is read. With an image of 1000 bytes, a longer file
        // yields 1001 bytes, which is enough to make the two unequal without loading the rest.
        QFile uploaded(upload_path);
        // QByteArray equality compares the lengths as well as every byte.
        outcome.matches = uploaded.open(QIODevice::ReadOnly) &&
                          uploaded.read(desired.bytes.size() + 1) == desired.bytes;
    }
    return outcome;
}

} // namespace DFU
