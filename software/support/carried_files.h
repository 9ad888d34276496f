#pragma once

#include "files.h"

#include <QByteArray>
#include <QString>

// The files the program carries in its resources (the firmware images, dfu-util and its
// libusb), as the build knew them: each one's size and SHA-256 are compiled in. A working
// copy is trusted only once its bytes are proven to be the carried ones.
namespace Files {

enum class Proof {
    proven,  // the bytes are the carried file's
    missing, // the file cannot be opened
    differs, // another size or another digest
};

struct ProvenFile {
    Proof proof = Proof::missing;
    QByteArray bytes; // the proven bytes; empty unless proven
};

// The SHA-256 of the carried file, lower-case hexadecimal; empty for a file it does not carry.
QByteArray carried_sha256(ID id);
// Its size in bytes; -1 for a file it does not carry.
qint64 carried_size(ID id);

// The carried file itself, read from the program's resources; empty when the program was
// built without them.
QByteArray carried_resource(ID id);

// Reads path and proves its bytes against the carried file `id`. A file of another size is
// not read.
ProvenFile prove_file(const QString& path, ID id);

// The same for the working copy of `id` in the working directory.
ProvenFile prove_working_file(ID id);

// What became of putting carried files into the working directory.
struct Extraction {
    enum Outcome {
        done,          // every file copied and proven
        no_directory,  // the working directory could not be made
        not_extracted, // a file could not be copied (a full or read-only file system)
        not_proven,    // a copy is not the carried file (a file system that lost bytes)
    } outcome = done;
    QString file; // the first file that failed; empty for done and no_directory
};

// Copies the files (Files::extract_resources, strict) and proves every copy. The copies
// that fail are logged by the extraction.
Extraction extract_and_prove(const std::vector<ID>& ids);

// The proof of the working copy of `id`, computed again only when the file is not the one
// proven last: another device, inode or size, or another modification or status-change time.
// The kernel sets the status-change time to the present at every write, truncation, rename
// or change of the times, so a file changed in any way is read and hashed anew; a file
// changed less than a second before its proof is hashed at every check. For the checks
// before every dfu-util run, which would otherwise hash both tool files each time.
Proof prove_working_file_if_changed(ID id);

// The working dfu-util and its libusb as they were proven at their extraction, held in sealed
// memory files: every run of the working tool executes and loads these bytes, never the files
// on disk, which anyone who may write there could change after their proof. -1 for both
// before the extraction, or where the system has no sealed memory files.
struct SealedTool {
    int program = -1;
    int library = -1;
    bool valid() const { return program >= 0 && library >= 0; }
};
SealedTool sealed_tool();

// "proven", "missing" or "differs", for logs and the command line's facts.
QString proof_name(Proof proof);

} // namespace Files
