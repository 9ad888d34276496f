#!/usr/bin/env bash
# Runs the whole suite several times in a row while stress-ng keeps every core busy twice
# over, and with the tests' X displays kept to a handful, as on a shared machine at its
# busiest. Every run must pass.
#   scripts/test-under-load.sh [CTEST ARGUMENTS...]
# Environment:
#   VELANTO_LOAD_RUNS       how many runs (default 3)
#   VELANTO_LOAD_WORKERS    stress-ng's CPU workers (default: twice the cores)
#   VELANTO_LOAD_JOBS       tests at once, and the build's jobs (default 8)
#   VELANTO_TEST_DISPLAYS   the displays the tests may use (default 400-404: fewer than the
#                           tests at once, so that some wait for one)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${VELANTO_LOAD_RUNS:-3}"
workers="${VELANTO_LOAD_WORKERS:-$((2 * $(nproc)))}"
jobs="${VELANTO_LOAD_JOBS:-8}"

"$root/scripts/setup.sh"
# Built as scripts/build.sh does, with no more jobs than the tests will take.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" >/dev/null
export VELANTO_TEST_DISPLAYS="${VELANTO_TEST_DISPLAYS:-400-404}"

# The load lasts until the script ends, however it ends.
stress-ng --cpu "$workers" --timeout 0 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null || true' EXIT

failed=0
for ((run = 1; run <= runs; run++)); do
    echo "test-under-load: run $run of $runs, stress-ng --cpu $workers, ctest -j $jobs," \
        "VELANTO_TEST_DISPLAYS=$VELANTO_TEST_DISPLAYS; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    if ctest --test-dir "$root/build" --output-on-failure -j "$jobs" "$@"; then
        outcome=passed
    else
        outcome=FAILED
        failed=$((failed + 1))
    fi
    # ctest keeps every test's output in its log: the starts that waited for a display.
    waits="$(grep -c "is taken; waiting" "$root/build/Testing/Temporary/LastTest.log" || true)"
    echo "test-under-load: run $run $outcome; $waits start(s) waited for a display;" \
        "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "test-under-load: $((runs - failed)) of $runs runs passed"
((failed == 0))
