#include "version.h"

#include "command.h"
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
    const bool extracted =
        Files::extract_resources({Files::dfu_util_executable, Files::libusb_library}, true);
    const QString tool = DFU::dfu_util::full_path();
    support_misc::mark_file_executable(tool);
    qInstallMessageHandler(previous);
    if (!extracted) {
        *error = "could not be extracted";
        return {};
    }
    QProcess process;
    process.start(tool, {"-V"});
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
    QString error;
    const QString banner = bundled_dfu_util_banner(&error);
    if (banner.isEmpty()) {
        text += QString("bundled dfu-util %1 %2\n").arg(VELANTO_DFU_UTIL_VERSION, error);
    } else {
        text += "bundled " + banner + "\n";
    }
    return text;
}
