#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The private working directory and the names of the files in it.
namespace Files {

enum ID {
    dfu_util_executable = 0,
    libusb_library = 1,
    desired_FW_dfu = 2,
    desired_FW_bin = 3,
    uploaded_FW_bin = 4,
    uploaded_FW_info_bin = 5,
    uploaded_OTP_bin = 6,
};

extern std::map<ID, QString> basename;

extern const QString desired_FW_fileName_dfu;
extern const QString desired_FW_fileName_bin;
extern const QString uploaded_FW_fileName_bin;
extern const QString uploaded_FW_info_fileName_bin;
extern const QString uploaded_OTP_fileName_bin;
extern const QString dfu_util_executable_fileName;

// The private working directory "upgrade_XXXXXX" in the system's temporary directory. Made
// on first use, once the program has decided to run (so a start that aborts before leaves
// none behind); removed with its contents at exit.
class WorkingDir {
public:
    // Makes the directory unless it has been made (or tried) already. It is made only in a
    // folder that no other user can rename or replace it in (see support::is_trusted_folder).
    bool isValid() const { return dir() && dir()->isValid(); }
    // Empty when the directory could not be made.
    QString path() const { return isValid() ? dir()->path() : QString(); }
    QString errorString() const;
    // The folder the directory is made in: the system's temporary directory (TMPDIR).
    static QString parent();

private:
    // Null when the folder it would be made in is not trusted.
    QTemporaryDir* dir() const;

    mutable std::once_flag made;
    mutable std::unique_ptr<QTemporaryDir> directory;
    mutable QString refusal; // why the folder was not trusted
};

extern WorkingDir external_dir;

// The path of the working file `name`: the working directory, "/" and the name.
QString working_path(const QString& name);

// The name of a working file that belongs to one unit: its serial before the extension
// ("uploaded_OTP.bin" for serial 206D32A3524E is "uploaded_OTP-206D32A3524E.bin"), so that
// the reads of several units never share a file. A serial that is not plain letters and digits
// is named by a digest; without a serial the name stays as it is.
QString unit_file_name(const QString& name, const QString& serial);
// The working path of unit_file_name.
QString unit_working_path(const QString& name, const QString& serial);

// Removes the working directories that instances of this user which no longer run left in
// the system's temporary directory (see working_dir_owner.h), logging each one.
QStringList remove_abandoned_working_dirs();

// Copies ":resources/<name>" for each id into the working directory.
bool extract_resources(std::vector<ID> ids, bool strict);

} // namespace Files
