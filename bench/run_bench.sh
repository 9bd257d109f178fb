#!/bin/sh
# Times the converter against the floor of a conversion and reports ratios.
#
#   bench/run_bench.sh <build dir> [records]
#
# The reference is `floor_convert --numbers` from ../shared/bench/ (the least
# work a converter that re-prints numbers and dates must do), built once into
# the build dir, and pgdbf when it is installed.  The machines are shared and
# noisy, so absolute times say little: every round runs each scenario and
# each reference once, one after the other, and the report gives the median
# CPU time (user and system) of RUNS rounds (default 9), its ratio to the
# floor's and to pgdbf's, and the largest peak resident set size.  The table
# is generated once into bench/data/.
set -eu

BUILD=$(cd "$1" && pwd)
RECORDS=${2:-1000000}
RUNS=${RUNS:-9}
HERE=$(cd "$(dirname "$0")" && pwd)
SHARED=$HERE/../../shared/bench
DATA=$HERE/data
OSTRANE=${OSTRANE:-$BUILD/ostrane}
TIMER=$BUILD/bench/bench_time
FLOOR=$BUILD/bench/floor_convert
PGDBF=$(command -v pgdbf || true)
SQLITE3=$(command -v sqlite3 || true)

[ "$RUNS" -ge 5 ] || { echo "RUNS must be at least 5" >&2; exit 2; }
mkdir -p "$DATA"
TABLE=$DATA/bench_$RECORDS.dbf
[ -f "$TABLE" ] || python3 "$SHARED/make_bench_dbf.py" "$TABLE" --records "$RECORDS" --seed 1
if [ ! -x "$FLOOR" ] || [ "$SHARED/floor_convert.cpp" -nt "$FLOOR" ]; then
    g++ -O2 -std=c++17 -o "$FLOOR" "$SHARED/floor_convert.cpp"
fi
OUT=$DATA/out.txt
DB=$DATA/out.db
CSV=$DATA/import.csv
TIMES=$DATA/times.txt
: >"$TIMES"

# Warm the page cache so that every run reads from memory.
cat "$TABLE" >/dev/null

# The scenarios of the report, one a line: key|label|kind|switches.  The
# switches are words of the shell (quote those with blanks or ;).  Kinds:
#   text    ostrane <table> <text file> <switches>
#   db      ostrane <table> <database> <switches>, the database removed first
#   import  sqlite3 importing the /CSV output of the table into a new database
SCENARIOS="
default|default|text|
fields|/FIELDS=NAME;AMOUNT|text|'/FIELDS=NAME;AMOUNT'
nomatch|filter [ID] < 0|text|'/FILTER=[ID] < 0'
city|filter TRIM([CITY])|text|'/FILTER=TRIM([CITY]) = Paris'
cityamount|filter city and amount|text|'/FILTER=(TRIM([CITY]) = Paris) AND ([AMOUNT] > 5000000)'
fixed1|/H /F /FIXED /QUALIFIER=\"|text|/H /F /FIXED '/QUALIFIER=\\34'
fixed2|/H /F /FIXED /QUALIFIER=<>|text|/H /F /FIXED '/QUALIFIER=<>'
csv|/CSV|text|/CSV
json|/JSON|text|/JSON
sql|/SQL|text|/SQL
sqlite|/SQLITE|db|/SQLITE
import|sqlite3 .import of /CSV|import|
"
scenario_keys() {
    printf "%s\n" "$SCENARIOS" | awk -F'|' 'NF >= 3 { print $1 }'
}
scenario_field() { # <key> <field number>
    printf "%s\n" "$SCENARIOS" | awk -F'|' -v key="$1" -v n="$2" '$1 == key { print $n }'
}
[ -n "$SQLITE3" ] || SCENARIOS=$(printf "%s\n" "$SCENARIOS" | grep -v '|import|')

# time_once <key> <command...>: appends "<key> <CPU seconds> <peak KiB>" to
# TIMES.  The output of the run before is removed first, so that no run pays
# the kernel for freeing another's file.
time_once() {
    key=$1
    shift
    rm -f "$OUT"
    result=$(LC_ALL=C "$TIMER" 1 "$@")
    set -- $result
    [ "$3" = 0 ] || { echo "$key failed with exit status $3" >&2; exit 1; }
    echo "$key $4 $2" >>"$TIMES"
}

# run_scenario <key>: times the scenario once.
run_scenario() {
    kind=$(scenario_field "$1" 3)
    eval "set -- $1 $(scenario_field "$1" 4)"
    case $kind in
    text) key=$1 && shift && time_once "$key" "$OSTRANE" "$TABLE" "$OUT" "$@" ;;
    db) key=$1 && shift && rm -f "$DB" && time_once "$key" "$OSTRANE" "$TABLE" "$DB" "$@" ;;
    import)
        rm -f "$DB"
        time_once "$1" "$SQLITE3" "$DB" ".import --csv $CSV t"
        ;;
    esac
}

[ -z "$SQLITE3" ] || LC_ALL=C "$OSTRANE" "$TABLE" "$CSV" /CSV
round=0
while [ "$round" -lt "$RUNS" ]; do
    round=$((round + 1))
    time_once floor "$FLOOR" --numbers "$TABLE" "$OUT"
    [ -z "$PGDBF" ] || time_once pgdbf /bin/sh -c "\"$PGDBF\" \"$TABLE\" >\"$OUT\""
    for key in $(scenario_keys); do run_scenario "$key"; done
done
rm -f "$OUT" "$DB" "$CSV"

# The median CPU seconds and the largest peak of one key.
median_of() {
    peak=$(awk -v key="$1" '$1 == key && $3 > p { p = $3 } END { print p + 0 }' "$TIMES")
    seconds=$(awk -v key="$1" '$1 == key { print $2 }' "$TIMES" | sort -n |
        awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    echo "$seconds $peak"
}

set -- $(median_of floor)
FLOOR_S=$1
FLOOR_KIB=$2
PGDBF_S=
[ -z "$PGDBF" ] || PGDBF_S=$(median_of pgdbf | cut -d' ' -f1)
echo "table: $TABLE ($RECORDS records), median CPU time of $RUNS alternating rounds"
# report_line <label> <seconds> <peak KiB>
report_line() {
    awk -v l="$1" -v s="$2" -v k="$3" -v f="$FLOOR_S" -v p="$PGDBF_S" 'BEGIN {
        line = sprintf("%-30s %8.3f %8.1f %8.2f", l, s, k / 1024, s / f)
        if (p != "") line = line sprintf(" %8.2f", s / p)
        print line
    }'
}
header=$(printf '%-30s %8s %8s %8s' run "CPU s" "RSS MiB" "x floor")
[ -z "$PGDBF_S" ] || header="$header $(printf '%8s' 'x pgdbf')"
echo "$header"
report_line "floor_convert --numbers" "$FLOOR_S" "$FLOOR_KIB"
[ -z "$PGDBF" ] || report_line pgdbf $(median_of pgdbf)
for key in $(scenario_keys); do
    report_line "$(scenario_field "$key" 2)" $(median_of "$key")
done
