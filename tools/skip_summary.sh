#!/usr/bin/env bash
# After ctest: one line for each reason why tests were skipped, with the
# tests it skipped, read from the log of the last run.  Prints nothing when no
# test was skipped.
#
#   tools/skip_summary.sh <build dir>
#
# A GoogleTest skip shows as "<file>:<line>: Skipped" followed by its message;
# a script test says "skipped: <reason>" before it exits with its skip code.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { test = $3; next }
  after_skip {
    after_skip = 0
    reason = ($0 == "" || $0 ~ /^\[  SKIPPED \]/) ? "no reason given" : $0
    add(reason, test)
    next
  }
  /: Skipped$/ { after_skip = 1; next }
  /^skipped: / { add(substr($0, 10), test); next }
  function add(reason, name) {
    if (!(reason in tests)) {
      order[++count] = reason
      tests[reason] = name
    } else if (!index(", " tests[reason] ", ", ", " name ", ")) {
      tests[reason] = tests[reason] ", " name
    }
  }
  END {
    if (count == 0) exit
    print "Skipped tests, by reason:"
    for (i = 1; i <= count; ++i) print "  " order[i] ": " tests[order[i]]
  }
' "$log"
