#!/usr/bin/env bash
# Starts the upgrade tool in real mode against a virtual unit that needs the upgrade: firmware
# revision C1 and an OTP block of product type 3, in a private unit directory that is removed
# when the tool ends. dfu-util, run by the tool, loads the virtual libusb through
# LD_LIBRARY_PATH, which wins over the RUNPATH of the tool's bundled copy.
#
# Arguments are passed to velanto-upgrade (for example -l for the log window).
# Environment:
#   VELANTO_BUILD_DIR         the build directory (default: <repository>/build)
#   VELANTO_MKIMAGE           the image generator (default: found in the build directory)
#   VELANTO_VUNIT_REVISION    the unit's firmware revision (default C1)
#   VELANTO_VUNIT_TYPE        the unit's product type, in OTP and firmware (default 3)
#   VELANTO_VUNIT_RETURN_MS   how long the unit stays away after an upgrade (default 3000)
#   VELANTO_VUNIT_LEAVE       how it takes the leave: answers, reset-before-status or
#                             reset-before-ack (default: the unit's own default)
#   VELANTO_VUNIT_TIMING      fast, stm32f4-typical or stm32f4-max (default fast)
#   VELANTO_VUNIT_KEEP=1      keep the unit directory afterwards
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELANTO_BUILD_DIR:-$root/build}"
vunit_lib="$build/virtual-unit"
vunit="$vunit_lib/velanto-vunit"
program="$build/velanto-upgrade"

find_mkimage() {
    local candidate
    for candidate in "${VELANTO_MKIMAGE:-}" "$build/velanto-mkimage" \
        "$build/tools/mkimage/velanto-mkimage" "$(command -v velanto-mkimage || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

for needed in "$vunit_lib/libusb-1.0.so.0" "$vunit" "$program"; do
    if [[ ! -e "$needed" ]]; then
        echo "run-with-virtual-unit: $needed is missing; build first (scripts/build.sh)" >&2
        exit 1
    fi
done
if ! mkimage="$(find_mkimage)"; then
    echo "run-with-virtual-unit: velanto-mkimage not found; build it or set VELANTO_MKIMAGE" >&2
    exit 1
fi

state="$(mktemp -d "${TMPDIR:-/tmp}/velanto-vunit.XXXXXX")"
if [[ "${VELANTO_VUNIT_KEEP:-0}" != 1 ]]; then
    trap 'rm -rf "$state"' EXIT
fi

"$mkimage" firmware --out "$state/firmware.bin" --type "${VELANTO_VUNIT_TYPE:-3}" \
    --revision "${VELANTO_VUNIT_REVISION:-C1}"
"$mkimage" otp --out "$state/otp.bin" --type "${VELANTO_VUNIT_TYPE:-3}"

export VELANTO_VUNIT_DIR="$state/units"
"$vunit" make --firmware "$state/firmware.bin" --otp "$state/otp.bin" \
    --return-delay-ms "${VELANTO_VUNIT_RETURN_MS:-3000}" \
    ${VELANTO_VUNIT_LEAVE:+--leave "$VELANTO_VUNIT_LEAVE"} \
    --timing "${VELANTO_VUNIT_TIMING:-fast}"

cat >&2 <<INFO
Virtual unit ready in $VELANTO_VUNIT_DIR. From another shell, for example:
  VELANTO_VUNIT_DIR=$VELANTO_VUNIT_DIR $vunit status
  VELANTO_VUNIT_DIR=$VELANTO_VUNIT_DIR $vunit detach | attach | fault ...
INFO

status=0
LD_LIBRARY_PATH="$vunit_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$program" "$@" || status=$?
exit "$status"
