/*
 * Prefers the installed directory if the script is there, and also falls back to it, unchecked,
 * when no build tree is given.
 */
#include "simulator_location.h"

#include <QDir>
#include <QFileInfo>

namespace simulator {

QString locate_simulator_dir(const QString& program_dir, const QString& build_tree_dir) {
    const QString installed =
        QDir::cleanPath(program_dir + "/" + QLatin1String(installed_dir_from_program));
    if (QFileInfo(installed + "/dfu-util_simulator.sh").isFile() || build_tree_dir.isEmpty()) {
        return installed;
    }
    return build_tree_dir;
}

} // namespace simulator
