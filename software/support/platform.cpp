/*
 * Turns facts the preprocessor fixed at compile time, the target platform and the SERVICE_BUILD
 * switch, into values that callers can test or log at run time.
 */
#include "platform.h"

namespace support_misc {

Platform compiled_for_platform() {
#if defined(Q_OS_MACOS)
    return macOS;
#elif defined(Q_OS_WIN)
    return windows;
#elif defined(Q_OS_LINUX)
    return Linux;
#else
    return unknown;
#endif
}

bool compiled_for_platform(Platform p) {
    return p == compiled_for_platform();
}

QDebug operator<<(QDebug dbg, Platform p) {
    // Restores the caller's quoting on return; noquote() would otherwise carry over to whatever is
    // streamed next.
    QDebugStateSaver saver(dbg);
    const char* text = "";
    switch (p) {
    case Linux:
        text = "Linux";
        break;
    case macOS:
        text = "macOS";
        break;
    case windows:
        text = "windows";
        break;
    case unknown:
        text = "unknown";
        break;
    }
    dbg.noquote() << text;
    return dbg;
}

} // namespace support_misc

bool have_service_build() {
#ifdef SERVICE_BUILD
    return true;
#else
    return false;
#endif
}
