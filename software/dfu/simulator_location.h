#pragma once

#include <QString>

namespace simulator {

// Where an installed program finds the simulator, relative to its own directory.
constexpr const char* installed_dir_from_program = "../share/velanto-upgrade";

// The simulator directory for a program in program_dir: the installed one when it holds the
// script, otherwise build_tree_dir (the source tree's simulator/ of a build that has one, or
// empty for a build meant for installing, which then keeps the installed place).
QString locate_simulator_dir(const QString& program_dir, const QString& build_tree_dir);

} // namespace simulator
