#include "install_kind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace support {

namespace {

// The package's rule, as packaging/linux installs it; /lib is where systems without a merged
// /usr keep the rules of packages.
const char* const rule_name = "70-velanto-dfu.rules";
const char* const package_rule_dirs[] = {"usr/lib/udev/rules.d", "lib/udev/rules.d"};

} // namespace

InstallKind install_kind(const QString& program_dir, const QString& root) {
    const QDir system(root);
    // /bin is /usr/bin on a merged /usr: both name the package's place.
    const QString program = QFileInfo(program_dir).canonicalFilePath();
    const bool in_usr_bin = !program.isEmpty() &&
                            (program == QFileInfo(system.filePath("usr/bin")).canonicalFilePath() ||
                             program == QFileInfo(system.filePath("bin")).canonicalFilePath());
    if (!in_usr_bin) {
        return InstallKind::source_tree;
    }
    for (const char* dir : package_rule_dirs) {
        if (QFileInfo(system.filePath(QString(dir) + '/' + rule_name)).isFile()) {
            return InstallKind::packaged;
        }
    }
    return InstallKind::source_tree;
}

InstallKind install_kind() {
    static const InstallKind kind = install_kind(QCoreApplication::applicationDirPath(), "/");
    return kind;
}

} // namespace support
