#!/usr/bin/env bash
# The sanitizer suite's retry decision on a report with every kind of failure: only a test
# whose one fault is LeakSanitizer's own tracer crash is run again.
#   test_sanitizer_failures.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: test_sanitizer_failures.sh SOURCE_DIR}
expected="retry test_tracer_crash_at_exit
retry test_program_tracer_crash
failed test_real_failure
failed test_leak
failed test_tracer_crash_beside_a_report
failed test_fatal_error_without_the_tracer
failed test_timed_out
failed test_no_output"
decided="$(python3 "$source_dir/scripts/sanitizer-failures.py" \
    "$source_dir/tests/scripts/fixtures/sanitizer-report.xml")" || exit 1
if [[ $decided != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$decided")
    exit 1
fi
# An unreadable report is an error of its own, never "nothing failed".
if python3 "$source_dir/scripts/sanitizer-failures.py" /nonexistent/report.xml 2> /dev/null; then
    echo "a missing report passed"
    exit 1
fi
echo "sanitizer-failures.py: every decision as expected"
