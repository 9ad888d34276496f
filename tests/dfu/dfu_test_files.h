#pragma once

#include "files.h"

#include <QByteArray>
#include <QDir>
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
    // The reads of each unit have files of their own, named for its serial.
    const QDir dir(Files::external_dir.path());
    for (const QString& name : dir.entryList({"uploaded_*", Files::desired_FW_fileName_bin},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(dir.filePath(name));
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
