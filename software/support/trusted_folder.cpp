#include "trusted_folder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

QString untrusted_folder_reason(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return "not a directory of its own";
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        return "owned by another user";
    }
    const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_write && (status.st_mode & S_ISVTX) == 0) {
        return "other users may write in it, and it has no sticky bit";
    }
    return QString();
}

} // namespace support
