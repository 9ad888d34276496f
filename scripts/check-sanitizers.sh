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
# a fault of the tool, not a report. A test that failed by that crash alone gets up to two more
# runs (scripts/sanitizer-failures.py decides from each run's JUnit report); any other failure
# fails at once, and a report of the project's own code comes back on every run anyway.
# Failed tests keep their whole output in the report: both ends of it tell.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
jobs="${VELANTO_SANITIZER_JOBS:-4}"
run=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit "$reports/run-$run.xml" \
    --test-output-size-failed 4000000 --test-output-truncation middle \
    -E '^test_e2e_lifecycle_opengl$' "$@" && exit 0
while :; do
    [[ -s $reports/run-$run.xml ]] || {
        echo "check-sanitizers.sh: ctest wrote no report" >&2
        exit 1
    }
    decided="$(python3 "$root/scripts/sanitizer-failures.py" "$reports/run-$run.xml")" || exit 1
    failed="$(sed -n 's/^failed //p' <<< "$decided")"
    retry="$(sed -n 's/^retry //p' <<< "$decided")"
    if [[ -n $failed ]]; then
        echo "check-sanitizers.sh: failed:" $failed >&2
        exit 1
    fi
    if [[ -z $retry ]]; then
        echo "check-sanitizers.sh: ctest failed, but its report names no failed test" >&2
        exit 1
    fi
    if ((run == 3)); then
        echo "check-sanitizers.sh: LeakSanitizer's tracer crashed in every run of:" $retry >&2
        exit 1
    fi
    run=$((run + 1))
    echo "check-sanitizers.sh: LeakSanitizer's own tracer crashed in:" $retry "; run $run of 3"
    # Exactly the tests that failed last time, all of them tracer crashes.
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --rerun-failed \
        --output-junit "$reports/run-$run.xml" --test-output-size-failed 4000000 \
        --test-output-truncation middle && exit 0
done
