#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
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

// Created before main, removed with its contents at exit.
extern QTemporaryDir external_dir;

// The path of the working file `name`: the working directory, "/" and the name.
QString working_path(const QString& name);

// Copies ":resources/<name>" for each id into the working directory.
bool extract_resources(std::vector<ID> ids, bool strict);

} // namespace Files
