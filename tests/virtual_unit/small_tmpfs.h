#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A tmpfs of a given size, for a temporary folder that is full at a chosen moment. Its size
// is counted in pages, as tmpfs counts the files in it: the program's working files from the
// bundled-resources folder and the working directory's owner file, plus `spare_pages` pages.
// Mounting needs root (CI runs as root).
class SmallTmpfs {
public:
    SmallTmpfs(const QString& resource_dir, const QStringList& working_files, int spare_pages) {
        if (!mount_point.isValid()) {
            error = "no folder to mount on";
            return;
        }
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        // One more for the working directory's owner file, which holds its process id.
        qint64 pages = spare_pages + 1;
        for (const QString& name : working_files) {
            const qint64 size = QFileInfo(resource_dir + "/" + name).size();
            if (size <= 0) {
                error = "no " + name + " in " + resource_dir;
                return;
            }
            pages += (size + page - 1) / page;
        }
        const QByteArray options = "size=" + QByteArray::number(pages * page) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(mount_point.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            error = QString("cannot mount a tmpfs (%1)").arg(std::strerror(errno));
            return;
        }
        mounted = true;
    }
    ~SmallTmpfs() {
        if (mounted) {
            ::umount2(QFile::encodeName(mount_point.path()).constData(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool ready() const { return mounted; }
    QString why_not() const { return error; }
    QString path() const { return QDir(mount_point.path()).canonicalPath(); }

private:
    QTemporaryDir mount_point;
    bool mounted = false;
    QString error;
};
