#pragma once

#include <QByteArray>
#include <QString>

namespace support {

// Bytes held in a memory file that nobody can change any more, this process included: a
// memfd sealed against writes, growing and shrinking, and against further seals. No shared
// writable mapping of it can exist. A child that inherits the descriptor reads or runs
// exactly these bytes through /proc/self/fd/N (or /dev/fd/N), whatever happens meanwhile to
// any file on disk. Close-on-exec, so it reaches only the children that are told to keep it.
class SealedFile {
public:
    // Empty (not valid()) where the kernel offers no sealed memory files.
    SealedFile(const QString& name, const QByteArray& bytes);
    ~SealedFile();
    SealedFile(const SealedFile&) = delete;
    SealedFile& operator=(const SealedFile&) = delete;

    bool valid() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // The path by which a child that inherited the descriptor opens it.
    QString path_in_child() const;
    // Why it is not valid; empty when it is.
    QString error() const { return failure; }

    // True when every seal is in place on the descriptor (for the tests).
    static bool is_sealed(int descriptor);

private:
    int fd = -1;
    QString failure;
};

} // namespace support
