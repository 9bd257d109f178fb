#!/bin/sh
# Times a run of many tables: a generated folder of about 200 tables of mixed
# sizes (most small, some large, every tenth with a memo file) converted in
# one run at /JOBS=1 and /JOBS=2, and the same tables converted by one single
# run each, one after the other.
#
#   bench/run_batch_bench.sh <build dir>
#
# Reports the median of RUNS rounds (default 5) of each, the speed-up of
# /JOBS=2 over /JOBS=1 (two idle cores should give close to 2), and the cost
# per table of the run of many tables against the single runs (negative: the
# run of many tables is cheaper, since it starts no program per table).  The
# folder is generated once into bench/data/archive/.
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${RUNS:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/data
ARCHIVE=$DATA/archive
OSTRANE=${OSTRANE:-$BUILD/ostrane}
TIMER=$BUILD/bench/bench_time
MAKE_TABLE=$BUILD/bench/make_bench_table
TABLES=200

[ "$RUNS" -ge 3 ] || { echo "RUNS must be at least 3" >&2; exit 2; }
# Records of table i: a mix of sizes, the same on every machine.
records_of() {
    case $(($1 % 20)) in
    0) echo 100000 ;;
    1 | 2 | 3) echo 10000 ;;
    *) echo $((200 + $1 * 7 % 1000)) ;;
    esac
}
if [ ! -f "$ARCHIVE/.complete" ]; then
    rm -rf "$ARCHIVE"
    i=0
    while [ "$i" -lt "$TABLES" ]; do
        folder=$ARCHIVE/region$((i % 8))
        mkdir -p "$folder"
        memo=
        [ $((i % 10)) -ne 5 ] || memo=--memo
        "$MAKE_TABLE" "$folder/t$i.dbf" "$(records_of "$i")" $memo
        i=$((i + 1))
    done
    : >"$ARCHIVE/.complete"
fi
TOTAL=$(i=0; n=0; while [ "$i" -lt "$TABLES" ]; do n=$((n + $(records_of "$i"))); i=$((i + 1)); done; echo $n)
OUT=$DATA/archive-out
SINGLES=$DATA/singles.sh
# One single run per table, one after the other, as a script would.
{
    echo "set -e"
    find "$ARCHIVE" -name '*.dbf' | sort | while read -r table; do
        echo "\"$OSTRANE\" \"$table\" \"$OUT/single.txt\""
    done
} >"$SINGLES"

# Warm the page cache.
cat "$ARCHIVE"/*/* >/dev/null

# median <key>: the median seconds of the key's rounds.
TIMES=$DATA/batch-times.txt
: >"$TIMES"
time_once() {
    key=$1
    shift
    rm -rf "$OUT"
    mkdir -p "$OUT"
    set -- $(LC_ALL=C "$TIMER" 1 "$@")
    [ "$3" = 0 ] || { echo "$key failed with exit status $3" >&2; exit 1; }
    echo "$key $1" >>"$TIMES"
}
median() {
    awk -v key="$1" '$1 == key { print $2 }' "$TIMES" | sort -n |
        awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

round=0
while [ "$round" -lt "$RUNS" ]; do
    round=$((round + 1))
    time_once jobs1 "$OSTRANE" "$ARCHIVE" "$OUT" /JOBS=1
    time_once jobs2 "$OSTRANE" "$ARCHIVE" "$OUT" /JOBS=2
    time_once singles /bin/sh "$SINGLES"
done
rm -rf "$OUT"

J1=$(median jobs1)
J2=$(median jobs2)
S=$(median singles)
echo "folder: $ARCHIVE ($TABLES tables, $TOTAL records), median of $RUNS rounds"
printf '%-34s %10s\n' run "median s"
printf '%-34s %10.3f\n' "one run, /JOBS=1" "$J1"
printf '%-34s %10.3f\n' "one run, /JOBS=2" "$J2"
printf '%-34s %10.3f\n' "$TABLES single runs, one by one" "$S"
awk -v a="$J1" -v b="$J2" 'BEGIN { printf "speed-up of /JOBS=2 over /JOBS=1: %.2fx\n", a / b }'
awk -v a="$J1" -v s="$S" -v n="$TABLES" \
    'BEGIN { printf "cost per table of the run of many tables against single runs: %+.2f ms\n", (a - s) / n * 1000 }'
