#!/usr/bin/env bash
# Configures and builds the project in ./build: everything, or only the targets named.
#   scripts/build.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$root/build" -j "$(nproc)" "${targets[@]}"
