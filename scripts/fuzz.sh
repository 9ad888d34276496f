#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in ./build-fuzz and runs them.
#   scripts/fuzz.sh                   builds only
#   scripts/fuzz.sh TARGET SECONDS    runs one target (e.g. fuzz_otp_block) for that long
#   scripts/fuzz.sh --all SECONDS     runs every target for that long, one after the other
# Each target keeps its findings in build-fuzz/fuzz-corpus/<target>, beside the seeds that the
# build writes into build-fuzz/fuzz-seeds/<target>. A crash leaves its input in
# build-fuzz/fuzz-crashes/ and fails the script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

# VELANTO_FUZZ_BUILT=1 skips the build, for several runs side by side.
if [[ "${VELANTO_FUZZ_BUILT:-}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANTO_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    # The image generator runs at build time; its own leaks are not what is fuzzed here.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$(nproc)" --target velanto_fuzzers
fi

targets=(fuzz_listing_parser fuzz_otp_block fuzz_fw_info_block fuzz_product_lookups
    fuzz_settings_reader fuzz_progress_parser fuzz_vunit_control)

run_one() {
    local target="$1" seconds="$2" name="${1#fuzz_}"
    local corpus="$build/fuzz-corpus/$name" crashes="$build/fuzz-crashes"
    mkdir -p "$corpus" "$crashes"
    local log="$build/fuzz-$name.log"
    echo "== $target for ${seconds}s"
    # Qt's JSON parser leaks on repeated keys; only the slow unwinder sees through Qt (built
    # without frame pointers) to the frame that the suppression names. It costs speed, so the
    # other targets keep the fast one.
    local unwind=1
    [[ "$target" == fuzz_settings_reader ]] && unwind=0
    if ! ASAN_OPTIONS="fast_unwind_on_malloc=$unwind" \
        LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-suppressions.txt" \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/tests/fuzz/$target" \
        -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$crashes/$name-" "$corpus" "$build/fuzz-seeds/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$target: FAILED (input in $crashes)" >&2
        return 1
    fi
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "$target: ${runs:-?} executions, nothing found"
}

case "${1:-}" in
"") exit 0 ;;
--all)
    status=0
    for target in "${targets[@]}"; do
        run_one "$target" "${2:?seconds}" || status=1
    done
    exit "$status"
    ;;
*) run_one "$1" "${2:?seconds}" ;;
esac
