#!/usr/bin/env bash
# The example table in examples/ is what make_example writes, and
# examples/customers.txt is what `make demo` shows for it today.
#
# Usage: example_test.sh <ostrane> <make_example> <source dir>
set -u
ostrane=$1
make_example=$2
examples=$3/examples
source "$(dirname "$0")/testing.sh"

"$make_example" "$work" || fail "make_example failed"
for file in customers.dbf customers.dbt; do
    cmp -s "$work/$file" "$examples/$file" || fail "examples/$file is not what make_example writes"
done
LC_ALL=C "$ostrane" "$examples/customers.dbf" "$work/customers.txt" /H || fail "the conversion failed"
if ! cmp -s "$work/customers.txt" "$examples/customers.txt"; then
    fail "examples/customers.txt is not the conversion of today (make demo; cp build/customers.txt examples/):"
    diff "$work/customers.txt" "$examples/customers.txt"
fi
finish "example table: as committed"
