#!/usr/bin/env python3
"""Sorts the failed tests of a ctest JUnit report (ctest --output-junit) into the ones that
failed only because LeakSanitizer's own tracer crashed in its leak check at exit, which are
worth running again, and all the others, which are failures.

    sanitizer-failures.py REPORT

Prints one line per failed test: "retry NAME" or "failed NAME". A retry needs both lines of
the tracer's crash ("Tracer caught signal", "LeakSanitizer has encountered a fatal error"),
in the test's own output or in the program's log the test harness repeats, and no report of
a sanitizer beside them: a leak, an AddressSanitizer error or undefined behaviour fails.
"""
import sys
import xml.etree.ElementTree as ElementTree

TRACER_CRASH = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
REPORTS = (
    "ERROR: LeakSanitizer",  # "detected memory leaks"
    "ERROR: AddressSanitizer",
    "runtime error:",  # UndefinedBehaviorSanitizer
    "SUMMARY: AddressSanitizer",
    "SUMMARY: LeakSanitizer",
    "SUMMARY: UndefinedBehaviorSanitizer",
)


def only_the_tracer_crashed(output):
    return all(line in output for line in TRACER_CRASH) and not any(
        report in output for report in REPORTS
    )


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        suite = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"sanitizer-failures.py: cannot read {sys.argv[1]}: {error}", file=sys.stderr)
        return 2
    for case in suite.iter("testcase"):
        if case.find("failure") is None and case.get("status") != "fail":
            continue
        output = case.findtext("system-out") or ""
        verdict = "retry" if only_the_tracer_crashed(output) else "failed"
        print(verdict, case.get("name"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
