#pragma once

#include <QDebug>

// Build-time facts: the platform the program was built for, the DEBUG switch and the
// service build.
namespace support_misc {

enum Platform { Linux = 0, macOS = 1, windows = 2, unknown = 3 };

Platform compiled_for_platform();
bool compiled_for_platform(Platform p);

#ifdef DEBUG
const bool compiled_w_DEBUG = true;
#else
const bool compiled_w_DEBUG = false;
#endif

QDebug operator<<(QDebug dbg, Platform p);

} // namespace support_misc

// True only in a service build, which may upgrade units whose OTP block is blank.
bool have_service_build();
