#!/usr/bin/env bash
# tools/list_files.sh in a small checkout: without git it lists every file
# but the build output that .gitignore names; with git, where installed, it
# lists the same files.
#
# Usage: file_list_test.sh <source dir>
set -u
source_dir=$(cd "$1" && pwd)
source "$(dirname "$0")/testing.sh"

checkout=$work/checkout
mkdir -p "$checkout/tools"
cp "$source_dir/tools/list_files.sh" "$checkout/tools/"
cp "$source_dir/.gitignore" "$checkout/"
for file in main.cpp util/Text.h util/Text.cpp docs/guide.md build.cpp \
    build/main.cpp build-sanitize/util/Text.h fuzz/corpus-table/seed.cpp util/Text.o; do
    mkdir -p "$checkout/$(dirname "$file")"
    : >"$checkout/$file"
done

# Pattern | files listed (blank-separated).
cases=(
    "'*.cpp' '*.h' | build.cpp main.cpp util/Text.cpp util/Text.h"
    "'*.md' | docs/guide.md"
    " | .gitignore build.cpp docs/guide.md main.cpp tools/list_files.sh util/Text.cpp util/Text.h"
)
list() {
    local patterns
    eval "patterns=($1)"
    (cd "$checkout" && tools/list_files.sh "${patterns[@]}" | tr '\n' ' ')
}
for row in "${cases[@]}"; do
    patterns=${row%%|*}
    expected="${row#*| } "
    got=$(GIT_DIR=/nonexistent list "$patterns")
    [ "$got" = "$expected" ] || fail "without git, [$patterns] listed [$got], expected [$expected]"
    if command -v git >/dev/null 2>&1; then
        [ -d "$checkout/.git" ] || (cd "$checkout" && git init -q && git add -A) || fail "git init failed"
        got=$(list "$patterns")
        [ "$got" = "$expected" ] || fail "with git, [$patterns] listed [$got], expected [$expected]"
    fi
done

finish "file list: all cases passed"
