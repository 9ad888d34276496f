#!/usr/bin/env bash
# Builds the project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-sanitizers and runs the whole test suite there with leak detection on. Leaks of
# code outside the project are named in scripts/sanitizer-suppressions.txt; any other report
# fails the test that raised it, and this script with it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitizers"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANTO_SANITIZE=ON
suppressions="$root/scripts/sanitizer-suppressions.txt"
# Build-time tools (image generator, background painter) run under the sanitizers too.
# Qt is built without frame pointers: only the slow unwinder finds the frames that say whose
# leak it is.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Widgets need no OpenGL here (the program itself sets this too). Qt's xcb platform would
# otherwise load Mesa's GLX and DRI driver and unload the driver again; LeakSanitizer then
# crashes on the unloaded library's thread-local storage at exit, and Mesa keeps its set-up
# until exit. For the same reason the test that has the program load the driver on purpose
# does not run here.
export QT_XCB_GL_INTEGRATION=none
cmake --build "$build" -j "$(nproc)"
# LeakSanitizer's own tracer now and then crashes (signal 11, "LeakSanitizer has encountered a
# fatal error") in the exit leak check of a program whose worker thread has just ended; that is
# a fault of the tool, not a report, so a failed test gets two more runs. A report of the
# project's own code comes back on every run and still fails.
ctest --test-dir "$build" --output-on-failure -j "${VELANTO_SANITIZER_JOBS:-4}" \
    --repeat until-pass:3 -E '^test_e2e_lifecycle_opengl$' "$@"
