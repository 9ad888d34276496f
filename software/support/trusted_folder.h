#pragma once

#include <QString>

namespace support {

// Why a folder cannot be trusted to hold this user's files: another user could rename, replace
// or fill what is made in it. Empty when it can: a real directory (not a link), owned by this
// user or root, and writable by nobody else unless its sticky bit keeps others from renaming
// or removing what is not theirs.
QString untrusted_folder_reason(const QString& path);

inline bool is_trusted_folder(const QString& path) {
    return untrusted_folder_reason(path).isEmpty();
}

} // namespace support
