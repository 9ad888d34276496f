#!/usr/bin/env bash
# Builds the release build in ./build and prints the benchmark table of benchmarks/run_bench.py:
# the program against the bare dfu-util and an empty Qt window, on the virtual unit, on a
# private X display; then the row of bench_cli_parallel (three units side by side against
# one after another), and the service record's three: an upgrade with the record kept against
# one with [record] keep=false, a unit's history against the sqlite3 tool, and 16 benches
# forwarding at once into one PostgreSQL server.
#   scripts/benchmarks.sh            5 repetitions, 30 s of idle polling each, 4 further unit
#                               arrivals each (about 8 minutes)
#   scripts/benchmarks.sh --quick    one short repetition, 1 further arrival (a smoke run; the
#                               figures are rough)
#   scripts/benchmarks.sh --only-typical --repetitions N
#                               only the row at an STM32F4's typical timing, N pairs (about
#                               two minutes a pair), without the command line's row
# Further options go to benchmarks/run_bench.py (--repetitions N, --idle-seconds S, --samples K).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
echo "load before: $(uptime)"
# The X display: the first free one from 99 on, or with VELANTO_TEST_DISPLAYS=FIRST-LAST (as
# for the tests) the first free one of that range.
display=(-a)
if [[ -n ${VELANTO_TEST_DISPLAYS:-} ]]; then
    if [[ ! $VELANTO_TEST_DISPLAYS =~ ^\ *([0-9]{1,5})(-([0-9]{1,5}))?\ *$ ]]; then
        echo "bench.sh: VELANTO_TEST_DISPLAYS must be FIRST-LAST (for example 200-299)" >&2
        exit 2
    fi
    first=$((10#${BASH_REMATCH[1]}))
    last=$((10#${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}))
    display=()
    for ((number = first; number <= last; number++)); do
        if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
            display=(-n "$number")
            break
        fi
    done
    if ((${#display[@]} == 0)); then
        echo "bench.sh: no free X display in VELANTO_TEST_DISPLAYS=$VELANTO_TEST_DISPLAYS" >&2
        exit 2
    fi
fi
# -noreset: by default Xvfb resets itself when its last client leaves, and a window started
# during the reset finds no display; between two timed runs nothing else is connected.
xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24 -noreset" python3 "$root/benchmarks/run_bench.py" \
    "$root/build" "$@"
# The command line's row: three units upgraded side by side against one after another.
if [[ " $* " == *" --only-typical "* ]]; then
    echo "load after: $(uptime)"
    exit 0
fi
cli_rounds=3
overhead_pairs=15
record_rounds=15
forward_rounds=3
if [[ " $* " == *" --quick "* ]]; then
    cli_rounds=1
    overhead_pairs=2
    record_rounds=3
    forward_rounds=1
fi
"$root/build/benchmarks/bench_cli_parallel" "$cli_rounds"
"$root/build/benchmarks/bench_record_overhead" "$overhead_pairs"
"$root/build/benchmarks/bench_record_history" "$record_rounds"
"$root/build/benchmarks/bench_record_forward" "$forward_rounds"
echo "load after: $(uptime)"
