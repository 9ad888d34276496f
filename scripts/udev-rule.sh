#!/usr/bin/env bash
# Installs or removes the udev rule that gives the logged-in user access to a unit in its
# bootloader (USB 0483:df11), for running the tool from its build tree without the package
# (the package brings the rule itself, in /usr/lib/udev/rules.d/).
#   sudo scripts/udev-rule.sh install|remove      (without sudo: su -c 'scripts/udev-rule.sh install')
#   scripts/udev-rule.sh --root DIR install|remove   into DIR/etc/udev/rules.d, for a staged tree
# Exit status: 0 done, 1 not done (not root, no udev rules directory), 2 usage.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rule="$here/../packaging/linux/70-velanto-dfu.rules"
me="udev-rule.sh"

usage() {
    echo "usage: sudo scripts/udev-rule.sh [--root DIR] install|remove" >&2
    exit 2
}

root=""
if [[ ${1:-} == --root ]]; then
    (($# >= 2)) && [[ -n $2 ]] || usage
    root="$(cd "$2" && pwd)" || exit 1
    shift 2
fi
(($# == 1)) || usage
action=$1
[[ $action == install || $action == remove ]] || usage

rules_dir="$root/etc/udev/rules.d"
target="$rules_dir/$(basename "$rule")"

if [[ -z $root && $(id -u) != 0 ]]; then
    echo "$me: $action needs root (it writes $rules_dir and reloads udev). Run it as root:" >&2
    echo "  sudo scripts/udev-rule.sh $action" >&2
    echo "  or, where sudo is not set up: su -c 'scripts/udev-rule.sh $action'" >&2
    exit 1
fi

case $action in
install)
    # The directory belongs to udev: where it is missing, udev is not installed, and a rule
    # would give nobody access. Nothing is created that remove would have to know of.
    if [[ ! -d $rules_dir ]]; then
        echo "$me: $rules_dir does not exist: udev is not installed here, so no rule can" >&2
        echo "give access to the unit. Install udev (apt-get install udev), then run this again." >&2
        exit 1
    fi
    install -m 0644 "$rule" "$target"
    echo "installed $target"
    ;;
remove)
    if [[ -e $target ]]; then
        rm -f "$target"
        echo "removed $target"
    else
        echo "$target is not installed; nothing to remove"
    fi
    ;;
esac

# A unit that is plugged in now gets (or loses) the access without a reboot; a staged tree
# is not the running system.
[[ -z $root ]] || exit 0
if command -v udevadm > /dev/null && [[ -S /run/udev/control ]]; then
    udevadm control --reload-rules
    udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=df11
else
    echo "udev does not run here; the rule applies once it does."
fi
