/*
 * Builds the text that --version prints: the program's own version, the banner of the bundled
 * tool, and the revision, product and hash of the carried firmware image. The tool is extracted,
 * proven and run to get its banner; when a step fails, the reason takes the banner's place and the
 * text is still returned.
 */
#include "version.h"

#include "carried_files.h"
#include "command.h"
#include "desired_firmware.h"
#include "files.h"
#include "support_misc.h"

#include <QProcess>

namespace {

void discard_message(QtMsgType, const QMessageLogContext&, const QString&) {}

// The first line of the bundled tool's banner, e.g. "dfu-util 0.11"; empty when it cannot
// be run.
QString bundled_dfu_util_banner(QString* error) {
    // Extraction reports its steps in the log; --version prints only its answer.
    const QtMessageHandler previous = qInstallMessageHandler(discard_message);
    const Files::Extraction extraction =
        Files::extract_and_prove({Files::dfu_util_executable, Files::libusb_library});
    const QString tool = DFU::dfu_util::full_path();
    support_misc::mark_file_executable(tool);
    // Restored before the first return below, so no failure path leaves the process with its
    // messages discarded.
    qInstallMessageHandler(previous);
    if (extraction.outcome == Files::Extraction::not_proven) {
        *error = "is not the file the program carries after its extraction";
        return {};
    }
    if (extraction.outcome != Files::Extraction::done) {
        *error = "could not be extracted";
        return {};
    }
    QProcess process;
    process.start(tool, {"-V"});
    // False from waitForFinished covers a tool that never started as well as one still running
    // after ten seconds; QProcess kills the latter when it is destroyed on return.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = "could not be run: " + process.errorString();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).section('\n', 0, 0).trimmed();
}

} // namespace

QString version_text() {
    QString text = QString("velanto-upgrade %1\n").arg(VELANTO_VERSION);
    const DFU::DesiredFirmware image = DFU::carried_desired_firmware();
    QString error;
    const QString banner = bundled_dfu_util_banner(&error);
    if (banner.isEmpty()) {
        text += QString("bundled dfu-util %1 %2\n").arg(VELANTO_DFU_UTIL_VERSION, error);
    } else {
        text += "bundled " + banner + "\n";
    }
    // One arg call fills all four places in a single pass, so a percent sign inside a value is not
    // taken for a place marker.
    text +=
        QString("firmware image %1 for %2 (product type %3), SHA-256 %4\n")
            .arg(image.valid() ? image.revision : QString("(unreadable)"),
                 image.info.product.product_name(), QString::number(image.info.product.raw_type),
                 QString::fromLatin1(image.sha256));
    return text;
}
