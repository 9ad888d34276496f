#pragma once

#include <QStringList>

namespace cli {

// The whole program after the application object exists: the arguments after the
// program's name in, the exit status out.
int run_program(const QStringList& arguments);

} // namespace cli
