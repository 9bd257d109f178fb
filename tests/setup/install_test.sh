#!/usr/bin/env bash
# `cmake --install` with DESTDIR (what `make install` runs) puts the program
# and its manual page, and nothing else, under <DESTDIR>/usr/local.
#
# Usage: install_test.sh <cmake> <build dir> <source dir>
set -u
cmake=$1
build=$2
source_dir=$3
source "$(dirname "$0")/testing.sh"

DESTDIR=$work "$cmake" --install "$build" --prefix /usr/local >/dev/null || fail "cmake --install failed"

program=$work/usr/local/bin/ostrane
manual=$work/usr/local/share/man/man1/ostrane.1
[ -x "$program" ] || fail "no executable $program"
cmp -s "$manual" "$source_dir/docs/ostrane.1" || fail "$manual is not docs/ostrane.1"
installed=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./usr/local/bin/ostrane ./usr/local/share/man/man1/ostrane.1 " ] ||
    fail "installed files: $installed"
# Without arguments the installed program shows its banner.
[ -x "$program" ] && { "$program" | grep -q '^Ostrane'; } || fail "the installed program does not run"

finish "install: bin/ostrane and share/man/man1/ostrane.1 in place"
