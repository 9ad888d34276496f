#pragma once

#include <QString>

// What --version prints: the tool's version and the version of the dfu-util it carries,
// asked of the bundled copy itself (extracted into the working directory for that).
QString version_text();
