#!/usr/bin/env bash
# scripts/udev-rule.sh as a user meets it: refused without root, refused where udev has no
# rules directory, and install and remove leave the tree as it was. The script runs from a
# private copy of its folder, so an unprivileged user can read it wherever the source lies.
#   test_udev_rule.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: test_udev_rule.sh SOURCE_DIR}
rule_name=70-velanto-dfu.rules

# As root the unprivileged runs need to reach the copy: the suite's own TMPDIR is private.
if [[ $(id -u) == 0 ]]; then
    work="$(mktemp -d /tmp/velanto-udev-rule-test.XXXXXX)"
else
    work="$(mktemp -d)"
fi
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/copy/scripts" "$work/copy/packaging/linux"
cp "$source_dir/scripts/udev-rule.sh" "$work/copy/scripts/"
cp "$source_dir/packaging/linux/$rule_name" "$work/copy/packaging/linux/"
chmod -R a+rX "$work"
script="$work/copy/scripts/udev-rule.sh"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the script; its exit status in $status, its output (both streams) in $output.
run() {
    output="$("$@" 2>&1)"
    status=$?
}

expect() { # expect STATUS FRAGMENT WHAT
    [[ $status == "$1" ]] || fail "$3: exit status $status, expected $1; output: $output"
    [[ $output == *"$2"* ]] || fail "$3: output lacks \"$2\": $output"
}

# Every file and directory below a tree, with its mode, one a line.
tree() { (cd "$1" && find . -mindepth 1 -printf '%M %p\n' | sort); }

# Without root, on the real system: a clear refusal, and /etc untouched.
unprivileged=()
if [[ $(id -u) == 0 ]]; then
    unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
etc_before="$(ls -la /etc/udev/rules.d 2>&1; ls -ld /etc/udev 2>&1)"
for action in install remove; do
    run "${unprivileged[@]}" bash "$script" "$action"
    expect 1 "$action needs root" "$action without root"
    expect 1 "su -c 'scripts/udev-rule.sh $action'" "$action without root"
done
[[ "$(ls -la /etc/udev/rules.d 2>&1; ls -ld /etc/udev 2>&1)" == "$etc_before" ]] ||
    fail "a refused run changed /etc/udev"

# A root without udev: nothing is installed and nothing is created.
mkdir "$work/no-udev"
run bash "$script" --root "$work/no-udev" install
expect 1 "udev is not installed here" "install without udev"
[[ -z "$(tree "$work/no-udev")" ]] || fail "install without udev created: $(tree "$work/no-udev")"

# A root with udev: the rule comes and goes, and the tree is as it was.
mkdir -p "$work/udev/etc/udev/rules.d"
before="$(tree "$work/udev")"
run bash "$script" --root "$work/udev" install
expect 0 "installed $work/udev/etc/udev/rules.d/$rule_name" "install"
installed="$work/udev/etc/udev/rules.d/$rule_name"
cmp -s "$installed" "$source_dir/packaging/linux/$rule_name" || fail "the installed rule differs"
[[ "$(stat -c %a "$installed" 2>/dev/null)" == 644 ]] || fail "the rule is not mode 0644"
run bash "$script" --root "$work/udev" remove
expect 0 "removed $installed" "remove"
[[ "$(tree "$work/udev")" == "$before" ]] || fail "remove left: $(tree "$work/udev")"
run bash "$script" --root "$work/udev" remove
expect 0 "nothing to remove" "remove when not installed"

# Wrong command lines, unprivileged: a script that took one for an action could not touch /etc.
for arguments in "" "update" "--root" "install remove"; do
    # shellcheck disable=SC2086 # the words are the arguments
    run "${unprivileged[@]}" bash "$script" $arguments
    expect 2 "usage:" "arguments \"$arguments\""
done

((failures == 0)) && echo "udev-rule.sh: every check passed"
exit $((failures > 0))
