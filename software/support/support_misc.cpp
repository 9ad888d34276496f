#include "support_misc.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace support_misc {

bool mark_file_executable(QString path) {
    QFile file(path);
    if (!file.exists()) {
        qWarning() << "Failed to mark file (doesn't exist) as executable:" << path;
        return false;
    }
    qDebug() << "Changing file permissions to make it executable:" << path;
    // The "User" flags describe the caller's access, not the file's mode bits (root can
    // always write), so only the owner, group and other bits are carried over.
    const auto mode_bits = QFileDevice::Permissions(0x7077);
    const auto execute = QFileDevice::Permissions(0x111);
    return file.setPermissions((file.permissions() & mode_bits) | execute);
}

void ensure_file_is_deleted(QString path) {
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        QFile::remove(path);
    }
}

QString load_text_file(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw QString("Couldn't open file: %1").arg(path);
    }
    const QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

QString maybe_use_file_instead_of_resource(QString path) {
    return path;
}

QString remove_carriage_returns(QString text, QChar c) {
    return text.remove(c, Qt::CaseSensitive);
}

void show_resources() {
    QDirIterator it(":resources", QDirIterator::Subdirectories);
    while (it.hasNext()) {
        qDebug() << it.next();
    }
}

} // namespace support_misc
