#!/usr/bin/env bash
# Builds the Debian package and checks it with Debian's own tools: its files (dpkg-deb -c),
# lintian, the desktop entry, the AppStream metainfo, the manual pages, the maintainer
# scripts, and test_installed_package on the files unpacked with dpkg-deb -x.
#   tests/package/check-package.sh [BUILD_DIR]   (default: ./build, built by scripts/build.sh)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)" || exit 2
# Outside the source and build trees, so that no path into them can pass for an installed one.
work="$(mktemp -d "${TMPDIR:-/tmp}/velanto-package-check.XXXXXX")" || exit 2
trap 'rm -rf "$work"' EXIT
# What the checked programs and tools leave in TMPDIR (lintian's caches, Qt's runtime folder
# when none is set) goes with the rest.
mkdir "$work/tmp" || exit 2
export TMPDIR="$work/tmp"
# The package, lintian's report and the screenshot of the verified window stay here.
keep="$build/tests/package"
mkdir -p "$keep"
rm -f "$keep"/velanto-upgrade_*.deb
cd "$work" || exit 2

passed=0
failed=0
# check NAME COMMAND...: runs the command, its output in check.log, and reports it.
check() {
    local name=$1
    shift
    if "$@" > "$work/check.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok      $name"
    else
        failed=$((failed + 1))
        echo "FAILED  $name"
        sed 's/^/        /' "$work/check.log"
    fi
}
finish() {
    cp -f "$work"/*.deb "$work"/lintian.log "$work"/verified.png "$keep/" 2> /dev/null
    echo "check-package: $passed passed, $failed failed"
    ((failed == 0))
    exit
}

version="$(sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
deb="$work/velanto-upgrade_${version}_${arch}.deb"

check "scripts/package.sh builds velanto-upgrade_${version}_${arch}.deb" \
    bash -c '"$1/scripts/package.sh" --out "$2" > "$2/package-build.log" 2>&1 ||
             { tail -40 "$2/package-build.log"; exit 1; }; test -f "$3"' _ "$root" "$work" "$deb"
[[ -f $deb ]] || finish

check "the package's version is the project's" \
    test "$(dpkg-deb -f "$deb" Version)" = "$version"

dpkg-deb -c "$deb" | awk '{ print $1 " " $6 }' > "$work/contents"
# has MODE_PREFIX PATH: the package holds PATH with a mode starting with MODE_PREFIX.
has() {
    awk -v mode="$1" -v path="./$2" '$2 == path && index($1, mode) == 1 { found = 1 }
        END { exit !found }' "$work/contents"
}
# The languages of the desktop entry, the metainfo and the manual pages besides English.
languages=()
while read -r language; do
    [[ $language =~ ^[a-z] ]] && languages+=("$language")
done < "$root/packaging/linux/po/LINGUAS"
expected=()
while read -r program page; do
    [[ -z $program || $program == \#* ]] && continue
    expected+=("-rwx usr/bin/$program" "-rw- usr/share/man/man1/$page.gz")
    for language in "${languages[@]}"; do
        expected+=("-rw- usr/share/man/$language/man1/$page.gz")
    done
done < "$root/packaging/linux/programs.txt"
expected+=(
    "-rw- usr/lib/udev/rules.d/70-velanto-dfu.rules"
    "-rw- usr/share/applications/velanto-upgrade.desktop"
    "-rw- usr/share/metainfo/com.velanto.FirmwareUpgradeTool.metainfo.xml"
    "-rw- usr/share/doc/velanto-upgrade/copyright"
    "-rwx usr/share/velanto-upgrade/dfu-util_simulator.sh"
    "-rw- usr/share/velanto-upgrade/images/firmware-C1.bin"
    "-rw- usr/share/velanto-upgrade/images/firmware-C2.bin"
    "-rw- usr/share/velanto-upgrade/images/otp-MORV.bin"
    "-rw- usr/share/velanto-upgrade/record/shared-record.sql"
    "-rw- usr/share/velanto-upgrade/record/shared-record-table.sql")
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("-rw- usr/share/icons/hicolor/${size}x${size}/apps/velanto-upgrade.png")
done
for entry in "${expected[@]}"; do
    check "dpkg-deb -c: ${entry#* } (${entry%% *})" has "${entry%% *}" "${entry#* }"
done

check "lintian: no errors, no warnings" \
    bash -c 'lintian --display-info --fail-on error,warning "$1" | tee "$2/lintian.log"' \
    _ "$deb" "$work"
[[ -s $work/lintian.log ]] && sed 's/^/        lintian: /' "$work/lintian.log"

rm -rf "$work/unpacked" "$work/control"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -e "$deb" "$work/control"

# The administrator runs the installed files as they are: shared-record.sql includes the
# table's file beside it (\ir), and the tool compiles in the same table.
check "the shared record's SQL is installed as in the source, the included file beside it" bash -c \
    'd="$1/unpacked/usr/share/velanto-upgrade/record";
     cmp "$2/packaging/record/shared-record.sql" "$d/shared-record.sql" &&
     cmp "$2/packaging/record/shared-record-table.sql" "$d/shared-record-table.sql" &&
     grep -qxF "\\ir shared-record-table.sql" "$d/shared-record.sql"' _ "$work" "$root"

check "desktop-file-validate" \
    desktop-file-validate "$work/unpacked/usr/share/applications/velanto-upgrade.desktop"
check "the menu entry starts a program of the package and shows its icon" bash -c \
    'd="$1/unpacked/usr/share/applications/velanto-upgrade.desktop";
     exec_name="$(sed -n "s/^Exec=\([^ ]*\).*/\1/p" "$d")"; icon="$(sed -n "s/^Icon=//p" "$d")";
     echo "Exec: $exec_name, Icon: $icon";
     [[ -x $1/unpacked/usr/bin/$exec_name && -f $1/unpacked/usr/share/icons/hicolor/48x48/apps/$icon.png ]]' \
    _ "$work"
check "appstreamcli validate --no-net" appstreamcli validate --no-net \
    "$work/unpacked/usr/share/metainfo/com.velanto.FirmwareUpgradeTool.metainfo.xml"
# The menu and the software centre speak each language; the menu's name is the window's title
# in that language (test_translations_complete holds the catalogues to it).
for language in "${languages[@]}"; do
    check "the desktop entry names and describes the tool in $language" bash -c \
        'd="$1/unpacked/usr/share/applications/velanto-upgrade.desktop";
         for key in Name GenericName Comment Keywords; do
             grep -q "^$key\[$2\]=." "$d" || { echo "no $key[$2]"; exit 1; }
         done' _ "$work" "$language"
    check "the metainfo names and describes the tool in $language" bash -c \
        'm="$1/unpacked/usr/share/metainfo/com.velanto.FirmwareUpgradeTool.metainfo.xml";
         for element in name summary p; do
             grep -q "<$element xml:lang=\"$2\">" "$m" || { echo "no <$element> in $2"; exit 1; }
         done' _ "$work" "$language"
done
for page in "$work"/unpacked/usr/share/man/man1/*.1.gz "$work"/unpacked/usr/share/man/*/man1/*.1.gz; do
    name="${page#"$work"/unpacked/usr/share/man/}"
    check "man renders $name without warnings" bash -c \
        'out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)";
         [[ -z $out ]] || { echo "$out"; exit 1; }' _ "$page"
done
check "copyright: machine-readable, covers dfu-util and libusb with their source" bash -c \
    'f="$1/unpacked/usr/share/doc/velanto-upgrade/copyright";
     head -1 "$f" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
     grep -q "^License: GPL-2.0+" "$f" && grep -q "^License: LGPL-2.1+" "$f" &&
     grep -q "apt-get source dfu-util" "$f" &&
     dpkg-deb -f "$2" Built-Using | grep -q "dfu-util (= .*libusb-1.0 (= "' _ "$work" "$deb"
# Where no udev daemon runs (this build's container or a chroot) the scripts do nothing.
check "postinst configure and postrm purge succeed without a udev daemon" bash -c \
    '[[ -S /run/udev/control ]] && { echo "a udev daemon runs here: not run"; exit 0; };
     sh -e "$1/postinst" configure && sh -e "$1/postrm" remove && sh -e "$1/postrm" purge' \
    _ "$work/control"

check "apt-get would install it here (simulated)" apt-get install --simulate "$deb"

# As root: dpkg installs the package into a root of its own (the maintainer scripts run
# outside it, where they find no udev daemon or reload it), then purges it.
if [[ $(id -u) == 0 ]]; then
    check "dpkg --purge leaves nothing of it behind in a private root" bash -c \
        'r="$1/dpkg-root"; mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates" &&
         touch "$r/var/lib/dpkg/status" &&
         dpkg --root="$r" --force-script-chrootless --force-depends --log=/dev/null -i "$2" &&
         test -x "$r/usr/bin/velanto-upgrade" &&
         dpkg --root="$r" --force-script-chrootless --log=/dev/null --purge velanto-upgrade &&
         left="$(cd "$r" && find . -mindepth 1 ! -path "./var" ! -path "./var/lib" \
                 ! -path "./var/lib/dpkg" ! -path "./var/lib/dpkg/*")" &&
         { [[ -z $left ]] || { echo "left behind:"; echo "$left"; exit 1; }; } &&
         ! compgen -G "$r/var/lib/dpkg/info/velanto-upgrade.*" &&
         ! dpkg --root="$r" -s velanto-upgrade' _ "$work" "$deb"
fi

# As root the unpacked program runs with the source and build trees hidden under empty
# folders (a private mount namespace), as on a machine that has only the package.
cp "$build/tests/package/test_installed_package" "$work/"
hidden=""
without_trees() { "$@"; }
if [[ $(id -u) == 0 ]] && unshare --mount true 2> /dev/null; then
    hidden=", source and build trees hidden"
    without_trees() {
        unshare --mount bash -c 'mount -t tmpfs none "$1" &&
            { [[ $2 == "$1"/* ]] || mount -t tmpfs none "$2"; } && shift 2 && exec "$@"' \
            _ "$root" "$build" "$@"
    }
fi

# The bundled dfu-util is extracted and run from the unpacked program too.
check "the unpacked velanto-upgrade --version names the package's version$hidden" \
    without_trees bash -c \
    'out="$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$1" "$1/unpacked/usr/bin/velanto-upgrade" \
            --version 2>/dev/null)"; echo "$out";
     [[ $(sed -n 1p <<< "$out") == "velanto-upgrade $2" &&
        $(sed -n 2p <<< "$out") =~ ^bundled\ dfu-util\ [0-9.]+$ ]]' _ "$work" "$version"

check "test_installed_package on the unpacked package$hidden" \
    without_trees env VELANTO_PACKAGE_ROOT="$work/unpacked" \
    VELANTO_PACKAGE_SCREENSHOT="$work/verified.png" "$work/test_installed_package"

finish
