#!/usr/bin/env bash
# tools/skip_summary.sh on a ctest log: one line for each reason, naming the
# tests it skipped, in the order first met; nothing when no test was skipped.
#
# Usage: skip_summary_test.sh <source dir>
set -u
summary=$1/tools/skip_summary.sh
source "$(dirname "$0")/testing.sh"
mkdir -p "$work/Testing/Temporary"
log=$work/Testing/Temporary/LastTest.log

# A test's section of the log as ctest writes it: test <number> <name> <output lines...>.
section() {
    printf '%s/9 Testing: %s\n%s/9 Test: %s\nOutput:\n' "$1" "$2" "$1" "$2"
    shift 2
    printf '%s\n' "$@" '<end of output>' '----------------------------------------------------------'
}

{
    section 1 Tools.NeedsGroff "[ RUN      ] Tools.NeedsGroff" "/src/Tools_test.cpp:12: Skipped" \
        "no groff on this machine" "" "[  SKIPPED ] Tools.NeedsGroff (0 ms)"
    section 2 Tools.Passes "[ RUN      ] Tools.Passes" "[       OK ] Tools.Passes (0 ms)"
    section 3 Files.Unreadable "/src/Files_test.cpp:40: Skipped" "permissions do not deny root"
    section 4 Tools.Silent "/src/Tools_test.cpp:20: Skipped" "" "[  SKIPPED ] Tools.Silent (0 ms)"
    section 5 Files.Locked "/src/Files_test.cpp:50: Skipped" "permissions do not deny root"
    section 6 setup.script "skipped: no git on this machine"
} >"$log"
expected="Skipped tests, by reason:
  no groff on this machine: Tools.NeedsGroff
  permissions do not deny root: Files.Unreadable, Files.Locked
  no reason given: Tools.Silent
  no git on this machine: setup.script"
got=$("$summary" "$work")
[ "$got" = "$expected" ] || fail "the summary was
$got"

section 1 Tools.Passes "[       OK ] Tools.Passes (0 ms)" >"$log"
got=$("$summary" "$work")
[ -z "$got" ] || fail "without skips the summary was [$got]"

finish "skip summary: all cases passed"
