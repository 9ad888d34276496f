#!/usr/bin/env bash
# Installs or removes the udev rule that gives the logged-in user access to a unit in its
# bootloader (USB 0483:df11), for running the tool from its build tree without the package
# (the package brings the rule itself, in /usr/lib/udev/rules.d/).
#   sudo scripts/udev-rule.sh install|remove
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rule="$here/../packaging/linux/70-velanto-dfu.rules"
target="/etc/udev/rules.d/$(basename "$rule")"

case ${1:-} in
install) install -D -m 0644 "$rule" "$target" && echo "installed $target" ;;
remove) rm -f "$target" && echo "removed $target" ;;
*)
    echo "usage: sudo scripts/udev-rule.sh install|remove" >&2
    exit 2
    ;;
esac

# A unit that is plugged in now gets (or loses) the access without a reboot.
if command -v udevadm > /dev/null && [[ -S /run/udev/control ]]; then
    udevadm control --reload-rules
    udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=df11
fi
