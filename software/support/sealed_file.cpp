#include "sealed_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace support {

namespace {

#if defined(__linux__) && defined(MFD_ALLOW_SEALING)
constexpr int all_seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
#endif

bool write_all(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

SealedFile::SealedFile(const QString& name, const QByteArray& bytes) {
#if defined(__linux__) && defined(MFD_ALLOW_SEALING)
    const int made =
        ::memfd_create(name.toLocal8Bit().constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made < 0) {
        failure = QString("memfd_create: %1").arg(std::strerror(errno));
        return;
    }
    if (!write_all(made, bytes)) {
        failure = QString("write: %1").arg(std::strerror(errno));
        ::close(made);
        return;
    }
    if (::fcntl(made, F_ADD_SEALS, all_seals) != 0 || !is_sealed(made)) {
        failure = QString("F_ADD_SEALS: %1").arg(std::strerror(errno));
        ::close(made);
        return;
    }
    fd = made;
#else
    (void)name;
    (void)bytes;
    failure = "no sealed memory files on this system";
#endif
}

SealedFile::~SealedFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

QString SealedFile::path_in_child() const {
    return QString("/dev/fd/%1").arg(fd);
}

bool SealedFile::is_sealed(int descriptor) {
#if defined(__linux__) && defined(MFD_ALLOW_SEALING)
    const int seals = ::fcntl(descriptor, F_GET_SEALS);
    return seals >= 0 && (seals & all_seals) == all_seals;
#else
    (void)descriptor;
    return false;
#endif
}

} // namespace support
