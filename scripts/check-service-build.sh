#!/usr/bin/env bash
# Builds the service build (which may write units whose OTP block is blank) in ./build-service
# and runs the tests whose verdicts differ between the two builds: the window's machine and
# the command line must judge every unit alike there too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
tests=(test_units_judged_alike test_unit_verdict test_sm_b test_device_info)
cmake -S "$root" -B "$root/build-service" -DCMAKE_BUILD_TYPE=Release -DVELANTO_SERVICE_BUILD=ON
targets=()
for test in "${tests[@]}"; do
    targets+=(--target "$test")
done
cmake --build "$root/build-service" -j "$(nproc)" "${targets[@]}"
pattern="$(IFS='|'; echo "^(${tests[*]})\$")"
ctest --test-dir "$root/build-service" --output-on-failure -j "$(nproc)" -R "$pattern"
