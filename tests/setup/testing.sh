# Sourced by the setup tests: a scratch folder $work that goes at exit,
# fail (prints and counts one failure) and finish (ends the test: the given
# line and status 0 without failures, else status 1).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

finish() {
    [ "$failures" = 0 ] || exit 1
    echo "$1"
    exit 0
}
