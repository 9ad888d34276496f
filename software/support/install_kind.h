#pragma once

#include <QString>

// How this copy of the tool was installed, for advice that differs between the two: the
// package brings the udev rule that opens a unit to the logged-in user, a build from the
// source tree has its script install the rule.
namespace support {

enum class InstallKind {
    packaged,    // runs from /usr/bin, and the package's udev rule is where udev reads it
    source_tree, // anything else: a build folder, or an install of its own elsewhere
};

// The kind of this process's install, decided once from where the program runs.
InstallKind install_kind();

// The kind of an install whose program lies in program_dir, with the system's folders
// under root ("/" for this machine; another for a staged tree).
InstallKind install_kind(const QString& program_dir, const QString& root);

} // namespace support
