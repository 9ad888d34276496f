#pragma once

#include <QString>

namespace cli {

// Removes the working directories of this user's ended instances, puts the bundled dfu-util,
// its libusb and the firmware image into the working directory, proves every copy against
// the carried files and points the command table at them, or at the simulator script. An empty text
// on success, otherwise what failed.
QString prepare_working_directory(bool use_simulator);

} // namespace cli
