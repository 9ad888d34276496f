#!/usr/bin/env bash
# Builds the release build in ./build and prints the benchmark table of bench/run_bench.py:
# the program against the bare dfu-util and an empty Qt window, on the virtual unit, on a
# private X display.
#   scripts/bench.sh            5 repetitions, 30 s of idle polling each (about 8 minutes)
#   scripts/bench.sh --quick    one short repetition (a smoke run; the figures are rough)
# Further options go to bench/run_bench.py (--repetitions N, --idle-seconds S).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
echo "load before: $(uptime)"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$root/bench/run_bench.py" "$root/build" "$@"
echo "load after: $(uptime)"
