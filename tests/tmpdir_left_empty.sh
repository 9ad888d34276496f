#!/bin/sh
# After the suite: fails when a test left anything in the suite's TMPDIR, naming what, and
# removes the folder either way.
#   tmpdir_left_empty.sh DIR
dir=${1:?usage: tmpdir_left_empty.sh DIR}
left=$(cd "$dir" 2>/dev/null && ls -A)
if [ -n "$left" ]; then
    echo "The tests left this in their TMPDIR $dir:"
    (cd "$dir" && du -sh -- $left)
    status=1
else
    echo "The tests left nothing in their TMPDIR."
    status=0
fi
rm -rf "$dir"
exit $status
