#include "orphan_safe_process.h"

#include <csignal>
#include <sys/prctl.h>

// Qt 5 offers no other hook into the forked child; the hook is only marked for removal.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void OrphanSafeProcess::setupChildProcess() {
    // Runs in the child between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}
QT_WARNING_POP
