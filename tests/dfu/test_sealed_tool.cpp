// The working tool runs from the copy that was proven at its extraction, sealed in memory:
// bytes changed on disk afterwards, even without changing the file's identity, never run.

#include "carried_files.h"
#include "command.h"
#include "files.h"
#include "log_capture.h"
#include "sealed_file.h"
#include "support_misc.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Identity {
    struct timespec modified, changed;
    ino_t inode;
    off_t size;
    bool operator==(const Identity& other) const {
        return modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               inode == other.inode && size == other.size;
    }
};

Identity identity_of(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_mtim, info.st_ctim, info.st_ino, info.st_size};
}

qint64 age_ms(const QString& path) {
    const Identity identity = identity_of(path);
    return QDateTime::currentMSecsSinceEpoch() -
           (qint64(identity.changed.tv_sec) * 1000 + identity.changed.tv_nsec / 1000000);
}

// Changes the banner's version through a shared writable mapping: the bytes change, the
// file's size, times and inode need not.
bool rewrite_through_a_mapping(const QString& path, const QByteArray& from, const QByteArray& to) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        return false;
    }
    char* bytes = static_cast<char*>(mapped);
    const QByteArray view = QByteArray::fromRawData(bytes, int(info.st_size));
    const int at = view.indexOf(from);
    if (at >= 0) {
        std::memcpy(bytes + at, to.constData(), size_t(to.size()));
    }
    ::munmap(mapped, size_t(info.st_size));
    return at >= 0;
}

} // namespace

class TestSealedTool : public QObject {
    Q_OBJECT
    // The working folder on a memory file system, as /tmp is on many systems, where a write
    // through a mapping leaves the file's times as they were.
    std::unique_ptr<QTemporaryDir> memory_folder;

private slots:
    void initTestCase() {
        memory_folder = std::make_unique<QTemporaryDir>("/dev/shm/velanto-sealed-XXXXXX");
        if (memory_folder->isValid()) {
            qputenv("TMPDIR", memory_folder->path().toLocal8Bit());
        }
    }

    void changed_working_copy_never_runs() {
        LogCapture quiet;
        QVERIFY(Files::external_dir.isValid());
        const Files::Extraction extraction =
            Files::extract_and_prove({Files::dfu_util_executable, Files::libusb_library});
        QCOMPARE(extraction.outcome, Files::Extraction::done);
        if (!Files::sealed_tool().valid()) {
            QSKIP("no sealed memory files on this kernel");
        }
        QVERIFY(support::SealedFile::is_sealed(Files::sealed_tool().program));
        QVERIFY(support::SealedFile::is_sealed(Files::sealed_tool().library));
        const QString tool = Files::working_path(Files::dfu_util_executable_fileName);
        QVERIFY(support_misc::mark_file_executable(tool));
        DFU::Command::path = Files::external_dir.path();

        // Old enough for its proof to be remembered, then proven and run once.
        QTRY_VERIFY_WITH_TIMEOUT(age_ms(tool) > 1500, 10000);
        const QString banner = "dfu-util " VELANTO_DFU_UTIL_VERSION;
        QVERIFY(DFU::run_command(DFU::version).output.startsWith(banner));

        const Identity before = identity_of(tool);
        QVERIFY(rewrite_through_a_mapping(tool, banner.toLatin1() + "\n", "dfu-util 6.66\n"));
        if (!(identity_of(tool) == before)) {
            QSKIP("this file system stamps writes through a mapping: the changed copy is "
                  "found by its times");
        }
        const DFU::CommandResult run = DFU::run_command(DFU::version);
        QVERIFY2(!run.output.contains("6.66"), qPrintable(run.output));
        QVERIFY2(run.output.startsWith(banner), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(TestSealedTool)
#include "test_sealed_tool.moc"
