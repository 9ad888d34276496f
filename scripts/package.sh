#!/usr/bin/env bash
# Builds the Debian package velanto-upgrade_<version>_<arch>.deb with dpkg-buildpackage,
# from a clean copy of this tree (its tracked and new files, no build folder).
#   scripts/package.sh [--out DIR]      DIR: where the .deb goes (default: this tree's top)
# The version is the one of project(... VERSION x.y.z) in CMakeLists.txt; debian/changelog
# is written from it into the copy, so the version lives in one place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() { echo "usage: scripts/package.sh [--out DIR]"; }
out="$root"
while (($#)); do
    case $1 in
    --out) out=${2:?--out needs a directory}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")"
if [[ -z $version ]]; then
    echo "package.sh: no project(<name> VERSION x.y.z ...) in CMakeLists.txt" >&2
    exit 1
fi

stage="$(mktemp -d "${TMPDIR:-/tmp}/velanto-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
src="$stage/velanto-upgrade-$version"
mkdir "$src"

if git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    # Files deleted in the working tree but still in the index are left out.
    git -C "$root" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [[ -e $root/$file || -L $root/$file ]] && printf '%s\0' "$file"
        done |
        tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
    tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./simulator/images \
        --exclude='./*.deb' -cf - . | tar -C "$src" -xf -
fi

maintainer="$(sed -n 's/^Maintainer: //p' "$src/debian/control")"
date="$(git -C "$root" log -1 --format=%aD 2> /dev/null || date -R)"
cat > "$src/debian/changelog" << END
velanto-upgrade ($version) unstable; urgency=medium

  * Release $version.

 -- $maintainer  $date
END

(cd "$src" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)")

shopt -s nullglob
debs=("$stage"/velanto-upgrade_"$version"_*.deb)
if ((${#debs[@]} != 1)); then
    echo "package.sh: dpkg-buildpackage made no velanto-upgrade_${version}_*.deb" >&2
    exit 1
fi
mv -f "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
