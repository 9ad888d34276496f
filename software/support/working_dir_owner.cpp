#include "working_dir_owner.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

int open_directory(const QString& path) {
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool owned_by_me(int fd, mode_t type) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid();
}

// The directory at path is still the one open as fd (nobody has put another in its place).
bool same_directory(const QString& path, int fd) {
    struct stat named {};
    struct stat opened {};
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(fd, &opened) == 0 &&
           S_ISDIR(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// True when the directory's owner file exists, is this user's, and nobody holds its lock.
// The lock is then held by `lock` until the caller is done.
bool abandoned(int directory, Descriptor& lock) {
    lock.fd = ::openat(directory, owner_lock_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    return lock.fd >= 0 && owned_by_me(lock.fd, S_IFREG) &&
           ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

bool claim_working_dir(const QString& dir) {
    const Descriptor directory(open_directory(dir));
    if (directory.fd < 0) {
        return false;
    }
    // Locked under another name first, then renamed: the owner file is never seen unlocked.
    const char* const fresh = "owner.lock.new";
    const int fd =
        ::openat(directory.fd, fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(directory.fd, fresh, directory.fd, owner_lock_name) != 0) {
        ::unlinkat(directory.fd, fresh, 0);
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + "\n";
    // For a person who looks; the lock alone decides.
    [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
    return true; // fd stays open, and the lock with it, until the process ends
}

QStringList remove_abandoned_working_dirs(const QString& temp_dir, const QString& keep) {
    QStringList removed;
    const QDir temp(temp_dir);
    const QStringList names =
        temp.entryList({"upgrade_??????"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden |
                                               QDir::System | QDir::NoDotAndDotDot);
    const QString kept = QDir::cleanPath(keep);
    for (const QString& name : names) {
        const QString path = temp.filePath(name);
        if (QDir::cleanPath(path) == kept) {
            continue;
        }
        const Descriptor directory(open_directory(path));
        if (directory.fd < 0 || !owned_by_me(directory.fd, S_IFDIR)) {
            continue;
        }
        Descriptor lock(-1);
        if (!abandoned(directory.fd, lock) || !same_directory(path, directory.fd)) {
            continue;
        }
        // QDir removes symbolic links inside, never what they point to.
        if (QDir(path).removeRecursively()) {
            removed << path;
        }
    }
    return removed;
}

} // namespace Files
