#!/usr/bin/env bash
# Builds the release build in ./build and prints the benchmark table of bench/run_bench.py:
# the program against the bare dfu-util and an empty Qt window, on the virtual unit, on a
# private X display; then the row of bench_cli_parallel (three units side by side against
# one after another).
#   scripts/bench.sh            5 repetitions, 30 s of idle polling each, 4 further unit
#                               arrivals each (about 8 minutes)
#   scripts/bench.sh --quick    one short repetition, 1 further arrival (a smoke run; the
#                               figures are rough)
# Further options go to bench/run_bench.py (--repetitions N, --idle-seconds S, --samples K).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
echo "load before: $(uptime)"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$root/bench/run_bench.py" "$root/build" "$@"
# The command line's row: three units upgraded side by side against one after another.
cli_rounds=3
[[ " $* " == *" --quick "* ]] && cli_rounds=1
"$root/build/bench/bench_cli_parallel" "$cli_rounds"
echo "load after: $(uptime)"
