#include "files.h"

#include "platform.h"
#include "trusted_folder.h"
#include "working_dir_owner.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Files {

namespace {
// The tool loads its libusb from beside itself; the file name is the platform's.
QString libusb_fileName() {
    return support_misc::compiled_for_platform(support_misc::macOS) ? "libusb-1.0.0.dylib"
                                                                    : "libusb-1.0.so.0";
}
} // namespace

const QString desired_FW_fileName_dfu = "firmware.dfu";
const QString desired_FW_fileName_bin = "firmware.bin";
const QString uploaded_FW_fileName_bin = "uploaded_FW.bin";
const QString uploaded_FW_info_fileName_bin = "uploaded_FW_info.bin";
const QString uploaded_OTP_fileName_bin = "uploaded_OTP.bin";
const QString dfu_util_executable_fileName = "dfu-util";

std::map<ID, QString> basename = {
    {dfu_util_executable, "dfu-util"},      {libusb_library, libusb_fileName()},
    {desired_FW_dfu, "firmware.dfu"},       {desired_FW_bin, "firmware.bin"},
    {uploaded_FW_bin, "uploaded_FW.bin"},   {uploaded_FW_info_bin, "uploaded_FW_info.bin"},
    {uploaded_OTP_bin, "uploaded_OTP.bin"},
};

QTemporaryDir* WorkingDir::dir() const {
    // The first use is made on the GUI thread during start-up; the worker only reads later.
    std::call_once(made, [this] {
        // Another user who may rename what is made in the folder could put a folder of theirs
        // in the working directory's place, and with it the tool that runs.
        // A folder that does not exist fails as it is, below.
        const QFileInfo folder(parent());
        const QString reason = folder.isDir()
                                   ? support::untrusted_folder_reason(folder.canonicalFilePath())
                                   : QString();
        if (!reason.isEmpty()) {
            refusal = reason + "; set TMPDIR to a folder of your own";
            return;
        }
        directory = std::make_unique<QTemporaryDir>(parent() + "/upgrade_XXXXXX");
        // Marked as this process's at once, so that no later start takes it for abandoned.
        if (directory->isValid() && !claim_working_dir(directory->path())) {
            qWarning() << "Cannot mark the working directory as this process's:"
                       << directory->path();
        }
    });
    return directory.get();
}

QString WorkingDir::errorString() const {
    if (!dir()) {
        return refusal;
    }
    return dir()->errorString();
}

QString WorkingDir::parent() {
    // Qt gives an empty path for a TMPDIR that does not exist; the directory would then be
    // made in "/" (or fail there with a misleading reason). The folder named fails as it is.
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? QDir::cleanPath(qEnvironmentVariable("TMPDIR")) : temp;
}

WorkingDir external_dir;

QString working_path(const QString& name) {
    return external_dir.path() + "/" + name;
}

QString unit_file_name(const QString& name, const QString& serial) {
    if (serial.isEmpty()) {
        return name;
    }
    static const QRegularExpression plain("^[0-9A-Za-z]{1,64}$");
    const QString part =
        plain.match(serial).hasMatch()
            ? serial
            : "x" + QString::fromLatin1(
                        QCryptographicHash::hash(serial.toUtf8(), QCryptographicHash::Sha256)
                            .toHex()
                            .left(32));
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name + "-" + part : name.left(dot) + "-" + part + name.mid(dot);
}

QString unit_working_path(const QString& name, const QString& serial) {
    return working_path(unit_file_name(name, serial));
}

QStringList remove_abandoned_working_dirs() {
    const QStringList removed =
        remove_abandoned_working_dirs(QDir::tempPath(), external_dir.path());
    for (const QString& path : removed) {
        qInfo() << "Removed the working directory of an ended instance:" << path;
    }
    return removed;
}

bool extract_resources(std::vector<ID> ids, bool strict) {
    if (!external_dir.isValid()) {
        qInfo() << "Failed to create temporary directory:" << external_dir.errorString();
        return false;
    }
    bool success = true;
    for (ID id : ids) {
        const QString name = basename[id];
        if (QFile::copy(":resources/" + name, working_path(name))) {
            qDebug() << "Extracted " << name;
        } else {
            qInfo() << "Failed to extract " << name;
            success = false;
        }
    }
    return strict ? success : true;
}

} // namespace Files
