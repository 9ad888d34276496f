#!/usr/bin/env bash
# Sets up the machine, builds, and starts the tool against the simulated unit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/velanto-upgrade" -s "$@"
