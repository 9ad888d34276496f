#!/bin/sh
# Runs one of the build's drawing tools as the build runs it (ENV... as VAR=value words), in a
# session without a runtime directory (a console, ssh, CI), with an empty TMPDIR of its own,
# and fails when the tool left anything there (Qt makes runtime-<user> in TMPDIR when it has
# no runtime directory).
#   offscreen_tool_leaves_tmpdir_empty.sh TOOL [ENV...]
tool=${1:?usage: offscreen_tool_leaves_tmpdir_empty.sh TOOL [ENV...]}
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/offscreen-tool.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp" || exit 1
env -u XDG_RUNTIME_DIR TMPDIR="$scratch/tmp" "$@" "$tool" "$scratch/icon.png" 16 || {
    echo "$tool failed"
    exit 1
}
[ -s "$scratch/icon.png" ] || { echo "$tool drew nothing"; exit 1; }
left=$(ls -A "$scratch/tmp")
if [ -n "$left" ]; then
    echo "$tool left this in TMPDIR: $left"
    exit 1
fi
echo "$tool left nothing in TMPDIR."
