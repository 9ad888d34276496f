#include "sealed_file.h"

#include <QFile>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// What a sealed copy promises: its bytes, to anyone who opens it, and no way to change them.
class TestSealedFile : public QObject {
    Q_OBJECT
private slots:
    void nobody_changes_the_sealed_bytes() {
        const QByteArray bytes("proven bytes\0and more", 21);
        const support::SealedFile sealed("image", bytes);
        if (!sealed.valid()) {
            QSKIP(qPrintable("no sealed memory files here: " + sealed.error()));
        }
        QVERIFY(support::SealedFile::is_sealed(sealed.descriptor()));
        QCOMPARE(sealed.path_in_child(), QString("/dev/fd/%1").arg(sealed.descriptor()));
        // Close-on-exec: only a child told to keep it sees it.
        QVERIFY(::fcntl(sealed.descriptor(), F_GETFD) & FD_CLOEXEC);

        // Opened by its path, as a child opens it: the bytes, from the start.
        QFile reopened(QString("/proc/self/fd/%1").arg(sealed.descriptor()));
        QVERIFY(reopened.open(QIODevice::ReadOnly));
        QCOMPARE(reopened.readAll(), bytes);

        // Neither a write, a truncation, a growth nor a shared writable mapping.
        const QByteArray path = QString("/proc/self/fd/%1").arg(sealed.descriptor()).toLocal8Bit();
        const int writable = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writable >= 0);
        QCOMPARE(::write(writable, "X", 1), ssize_t(-1));
        QCOMPARE(::ftruncate(writable, 1), -1);
        QCOMPARE(::ftruncate(writable, bytes.size() + 1), -1);
        QCOMPARE(
            ::mmap(nullptr, size_t(bytes.size()), PROT_READ | PROT_WRITE, MAP_SHARED, writable, 0),
            MAP_FAILED);
        ::close(writable);
        QCOMPARE(::pwrite(sealed.descriptor(), "X", 1, 0), ssize_t(-1));
        QCOMPARE(::ftruncate(sealed.descriptor(), 0), -1);
        QFile again(QString("/proc/self/fd/%1").arg(sealed.descriptor()));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestSealedFile)
#include "test_sealed_file.moc"
