#include "unit_lock.h"

#include "instance_lock.h"
#include "trusted_folder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

// A folder in which no other user can swap, remove or plant our lock files: a directory
// itself (no symlink), owned by root or by us, and sticky where others may write in it.
// Opens an existing lock file without following a link and without blocking on a FIFO.
int open_existing(const QByteArray& path, bool* writable) {
    // For writing where this user may, so that the holder can note itself; else for reading.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int opened = ::open(path.constData(), O_RDWR | flags);
    *writable = opened >= 0;
    if (opened < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        opened = ::open(path.constData(), O_RDONLY | flags);
    }
    return opened;
}

} // namespace

QString unit_lock_directory() {
    const QString chosen = qEnvironmentVariable("VELANTO_UNIT_LOCK_DIR");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    for (const QString& shared : {QString("/run/lock"), QString("/tmp")}) {
        if (is_trusted_folder(shared)) {
            return shared;
        }
    }
    return runtime_directory();
}

QString unit_lock_name(const QString& given_serial) {
    // Serials name units without regard to case: one unit, one lock, however it is typed.
    const QString serial = given_serial.toUpper();
    static const QRegularExpression plain("^[0-9A-Za-z]{1,64}$");
    if (plain.match(serial).hasMatch()) {
        return "velanto-unit-" + serial + ".lock";
    }
    const QByteArray digest =
        QCryptographicHash::hash(serial.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return "velanto-unit-x" + QString::fromLatin1(digest) + ".lock";
}

UnitLock::UnitLock(const QString& serial)
    : file_path(unit_lock_directory() + "/" + unit_lock_name(serial)) {}

UnitLock::UnitLock(const FileName& file_name)
    : file_path(unit_lock_directory() + "/" + file_name.name) {}

std::unique_ptr<UnitLock> UnitLock::named(const QString& file_name) {
    return std::unique_ptr<UnitLock>(new UnitLock(FileName{file_name}));
}

UnitLock::~UnitLock() {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Never creates over an existing file and never writes into a file it did not create, so a
// link or a file planted under the lock's name is at worst locked, never changed.
bool UnitLock::open_file() {
    if (fd >= 0) {
        return true;
    }
    const QString folder = file_path.left(file_path.lastIndexOf('/'));
    if (!is_trusted_folder(folder)) {
        return false;
    }
    const QByteArray path = QFile::encodeName(file_path);
    bool created = false;
    int opened = open_existing(path, &writable);
    if (opened < 0 && errno == ENOENT) {
        opened = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        created = opened >= 0;
        writable = created;
        if (opened < 0 && errno == EEXIST) {
            opened = open_existing(path, &writable);
        }
    }
    if (opened < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(opened);
        return false;
    }
    if (created) {
        // Others must be able to open it to find the lock, whatever our umask.
        ::fchmod(opened, 0644);
    }
    fd = opened;
    return true;
}

bool UnitLock::try_lock() {
    if (locked) {
        return true;
    }
    unmakeable = !open_file();
    if (unmakeable) {
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    locked = result == 0;
    return locked;
}

void UnitLock::unlock() {
    if (locked) {
        ::flock(fd, LOCK_UN);
        locked = false;
    }
}

qint64 UnitLock::holder_pid() const {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        return 0;
    }
    // The kernel lists each lock with the process that took it and the file's inode:
    //   "1: FLOCK  ADVISORY  WRITE 32757 fe:00:6127619 0 EOF"
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray inode = ":" + QByteArray::number(qulonglong(status.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5].endsWith(inode)) {
            return fields[4].toLongLong();
        }
    }
    return 0;
}

bool UnitLock::note_holder(const QString& who) {
    struct stat status {};
    if (!locked || !writable || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_nlink != 1) {
        return false;
    }
    const QByteArray note = who.toUtf8() + " " + QByteArray::number(qint64(::getpid())) + "\n";
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, note.constData(), size_t(note.size()), 0) == ssize_t(note.size());
}

QString UnitLock::holder_note() const {
    if (fd < 0) {
        return QString();
    }
    char buffer[128];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        return QString();
    }
    // "cli 1234": believed only of the process that holds the lock now.
    const QList<QByteArray> fields = QByteArray(buffer, int(n)).simplified().split(' ');
    const qint64 holder = holder_pid();
    if (fields.size() != 2 || holder == 0 || fields[1].toLongLong() != holder) {
        return QString();
    }
    return QString::fromUtf8(fields[0]);
}

} // namespace support
