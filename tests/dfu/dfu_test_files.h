#pragma once

#include "files.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The working directory of the test process and the files the device layer writes into it.
namespace dfu_test {

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void remove_working_files() {
    for (const QString& name :
         {Files::uploaded_OTP_fileName_bin, Files::uploaded_FW_info_fileName_bin,
          Files::uploaded_FW_fileName_bin, Files::desired_FW_fileName_bin}) {
        QFile::remove(Files::working_path(name));
    }
}

// The log without the runner's own start and exit lines.
inline QStringList without_runner_lines(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        if (!line.startsWith("Info: Start ") && !line.startsWith("Info: Exit with ")) {
            out << line;
        }
    }
    return out;
}

} // namespace dfu_test
