#!/usr/bin/env bash
# scripts/setup.sh for a user without root on a Debian that has no sudo (installed with a
# root password): it names the missing packages and says how to run it as root, and fails.
#   test_setup_script.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: test_setup_script.sh SOURCE_DIR}
work="$(mktemp -d /tmp/velanto-setup-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/bin"
cp "$source_dir/scripts/setup.sh" "$work/scripts/"
echo "velanto-no-such-package" > "$work/scripts/packages.txt"
# A PATH without sudo (and without apt-get: nothing may be installed from here).
for tool in dpkg-query id dirname; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
chmod -R a+rX "$work"
as_user=()
[[ $(id -u) == 0 ]] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
output="$("${as_user[@]}" env PATH="$work/bin" "$BASH" "$work/scripts/setup.sh" 2>&1)"
status=$?
failures=0
[[ $status == 1 ]] || { echo "FAIL: exit status $status, expected 1"; failures=1; }
for fragment in "missing: velanto-no-such-package" "sudo is not installed" \
    "su -c '$work/scripts/setup.sh'"; do
    [[ $output == *"$fragment"* ]] || { echo "FAIL: no \"$fragment\" in: $output"; failures=1; }
done
((failures == 0)) && echo "setup.sh without sudo: told what to do"
exit $failures
