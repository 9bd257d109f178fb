#!/usr/bin/env bash
# Lists the files of the checkout, relative to its top, one a line and sorted:
# those whose names match one of the given patterns (shell patterns on the
# file name, e.g. '*.cpp'), or all of them without a pattern.
#
#   tools/list_files.sh [pattern...]
#
# Where git knows the checkout these are the files git tracks.  Without git,
# or in a copy without its .git (an unpacked archive), every file is listed
# except the ones .gitignore names (build folders and other generated
# output), so that both give the same list on a clean checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

if command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A pattern matches the name in any folder, as find's -name does.
  pathspecs=()
  for pattern in "$@"; do pathspecs+=(":(glob)**/$pattern"); done
  git ls-files -- "${pathspecs[@]}" | LC_ALL=C sort
  exit
fi

# .gitignore holds top-level folders ("/build*/") and names anywhere ("*.o");
# find skips both.
skip=(-path ./.git)
while IFS= read -r line; do
  case $line in
  '' | '#'*) ;;
  /*/) skip+=(-o -type d -path ".${line%/}") ;;
  */*)
    echo "list_files: cannot follow the .gitignore line '$line'" >&2
    exit 1
    ;;
  *) skip+=(-o -name "$line") ;;
  esac
done <.gitignore

names=()
for pattern in "$@"; do names+=(${names[0]+-o} -name "$pattern"); done
[ ${#names[@]} -gt 0 ] || names=(-true)
find . \( "${skip[@]}" \) -prune -o -type f \( "${names[@]}" \) -printf '%P\n' | LC_ALL=C sort
