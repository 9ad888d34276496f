#include "carried_files.h"

#include "resource_digests.h"
#include "sealed_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace Files {

namespace {

// Read with find(): the worker proves files while the GUI thread may look names up too.
QString name_of(ID id) {
    const auto found = basename.find(id);
    return found == basename.end() ? QString() : found->second;
}

const ResourceDigests::CarriedFile* carried_file(ID id) {
    const auto found = basename.find(id);
    if (found == basename.end()) {
        return nullptr;
    }
    for (const ResourceDigests::CarriedFile& file : ResourceDigests::carried) {
        if (found->second == QLatin1String(file.name)) {
            return &file;
        }
    }
    return nullptr;
}

} // namespace

QByteArray carried_sha256(ID id) {
    const ResourceDigests::CarriedFile* file = carried_file(id);
    return file ? QByteArray(file->sha256) : QByteArray();
}

qint64 carried_size(ID id) {
    const ResourceDigests::CarriedFile* file = carried_file(id);
    return file ? file->size : -1;
}

QByteArray carried_resource(ID id) {
    QFile file(":resources/" + name_of(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProvenFile prove_file(const QString& path, ID id) {
    ProvenFile result;
    const ResourceDigests::CarriedFile* carried = carried_file(id);
    // Without blocking: a pipe put in the file's place must not hold up the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return result;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return result;
    }
    result.proof = Proof::differs;
    struct stat info {};
    // The size first: a huge file put in the image's place is never read into memory.
    if (!carried || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != carried->size) {
        return result;
    }
    QByteArray bytes = file.read(carried->size + 1);
    if (bytes.size() != carried->size ||
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != carried->sha256) {
        return result;
    }
    result.proof = Proof::proven;
    result.bytes = std::move(bytes);
    return result;
}

ProvenFile prove_working_file(ID id) {
    return prove_file(working_path(name_of(id)), id);
}

namespace {

std::mutex sealed_mutex;
std::unique_ptr<support::SealedFile> sealed_program;
std::unique_ptr<support::SealedFile> sealed_library;

// Seals the proven bytes of the tool's two files; the first proof of each is kept.
void seal_proven(ID id, const QByteArray& bytes) {
    std::unique_ptr<support::SealedFile>* slot = id == dfu_util_executable ? &sealed_program
                                                 : id == libusb_library    ? &sealed_library
                                                                           : nullptr;
    if (!slot) {
        return;
    }
    const std::lock_guard<std::mutex> lock(sealed_mutex);
    if (*slot) {
        return;
    }
    auto sealed = std::make_unique<support::SealedFile>(name_of(id), bytes);
    if (!sealed->valid()) {
        qWarning() << "The proven" << name_of(id) << "cannot be sealed:" << sealed->error();
        return;
    }
    *slot = std::move(sealed);
}

} // namespace

SealedTool sealed_tool() {
    const std::lock_guard<std::mutex> lock(sealed_mutex);
    SealedTool tool;
    if (sealed_program && sealed_library) {
        tool.program = sealed_program->descriptor();
        tool.library = sealed_library->descriptor();
    }
    return tool;
}

Extraction extract_and_prove(const std::vector<ID>& ids) {
    Extraction result;
    if (!external_dir.isValid()) {
        result.outcome = Extraction::no_directory;
        return result;
    }
    const bool copied = extract_resources(ids, true);
    for (ID id : ids) {
        const QString name = name_of(id);
        if (!copied && !QFile::exists(working_path(name))) {
            return {Extraction::not_extracted, name};
        }
        const ProvenFile proven = prove_working_file(id);
        const Proof proof = proven.proof;
        if (proof == Proof::proven) {
            seal_proven(id, proven.bytes);
        }
        if (proof != Proof::proven) {
            qWarning() << "The working copy is not the carried file:" << working_path(name)
                       << proof_name(proof);
            // A copy cut short by a full disk is a copy that failed.
            return {copied ? Extraction::not_proven : Extraction::not_extracted, name};
        }
    }
    if (!copied) {
        // Every copy exists and is proven, yet one reported a failure: it existed before.
        return {Extraction::not_extracted, QString()};
    }
    return result;
}

namespace {

using Identity = std::tuple<dev_t, ino_t, off_t, long long, long long, long long, long long>;

bool identity_of(const QString& path, Identity* identity) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
#ifdef __APPLE__
    const struct timespec& modified = info.st_mtimespec;
    const struct timespec& changed = info.st_ctimespec;
#else
    const struct timespec& modified = info.st_mtim;
    const struct timespec& changed = info.st_ctim;
#endif
    *identity = {info.st_dev,      info.st_ino,    info.st_size,   modified.tv_sec,
                 modified.tv_nsec, changed.tv_sec, changed.tv_nsec};
    return true;
}

} // namespace

Proof prove_working_file_if_changed(ID id) {
    static std::mutex mutex;
    static std::map<ID, Identity> proven_last;
    const QString path = working_path(name_of(id));
    Identity identity;
    if (!identity_of(path, &identity)) {
        return Proof::missing;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    const auto last = proven_last.find(id);
    if (last != proven_last.end() && last->second == identity) {
        return Proof::proven;
    }
    proven_last.erase(id);
    const Proof proof = prove_file(path, id).proof;
    // The identity was taken before the file was read, so a change meanwhile shows at the
    // next check. The kernel's file times move in steps of a clock tick: a file changed in
    // the last second is not remembered, so that a second change within the same tick, which
    // would leave its times as they were, cannot pass for the proven file.
    const qint64 changed_ms = std::get<5>(identity) * 1000 + std::get<6>(identity) / 1000000;
    if (proof == Proof::proven && QDateTime::currentMSecsSinceEpoch() - changed_ms >= 1000) {
        proven_last[id] = identity;
    }
    return proof;
}

QString proof_name(Proof proof) {
    switch (proof) {
    case Proof::proven:
        return "proven";
    case Proof::missing:
        return "missing";
    case Proof::differs:
        break;
    }
    return "differs";
}

} // namespace Files
