"""Runs Orca for a test session: its debug log written line by line, and other Orcas left
alone.

Orca writes its debug log block-buffered, and a signal does not reach it while it waits in
its main loop, so the log could not be read while Orca runs nor be flushed at its end.
Orca also refuses to start beside another Orca of the same user, and --replace would kill
that one: the user's own screen reader, say. This session has buses of its own, so it
needs neither.

Usage: private_orca.py ORCA_ARGUMENTS... --debug-file FILE
"""

import builtins
import runpy
import sys

debug_file = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open


def open_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == debug_file and "w" in mode:
        buffering = 1
    return plain_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv[0] = "/usr/bin/orca"
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(launcher["main"]())
