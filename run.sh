#!/usr/bin/env bash
# Sets up the machine, builds, and starts the tool against the simulated unit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The window needs a display; say so before the set-up and the build, not after them.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh shows the tool's window and needs a display, but none is set (DISPLAY and" \
        "WAYLAND_DISPLAY are empty). Without a desktop run it under a virtual display:" \
        "xvfb-run ./run.sh" >&2
    exit 1
fi
"$root/scripts/setup.sh"
# The window program (its resources come with it) and the simulated unit's images: the
# tests, fuzz seeds and benchmarks wait for ./test.sh.
"$root/scripts/build.sh" velanto-upgrade simulator_images
# Every start shows the whole upgrade; VELANTO_SIM_CONFIG picks another prepared situation.
"$root/simulator/dfu-util_simulator.sh" --dfu-util-command setup_prepared_config \
    "${VELANTO_SIM_CONFIG:-upgrade}" > /dev/null
exec "$root/build/velanto-upgrade" -s "$@"
