#!/usr/bin/env bash
# Filtered copy of a large generated RACN.DBF with the table engine (dbfcopy), keeping
# about a quarter of the records, on a warm cache. Reports MB/s of source scanned and
# peak memory, beside `cat` of the same file to /dev/null and a python3-dbfread filter.
#
#   tools/bench/xbase-copy.sh [BUILD_DIR] [RECORDS]
#
# BUILD_DIR defaults to ./build (it must hold tools/dbfcopy/dbfcopy and
# tools/karven-sample/karven-sample); RECORDS defaults to 4200000 (about 1 GB).
# XBASE_BENCH_DIR chooses where the table is generated (default: a temporary folder,
# removed at the end); XBASE_BENCH_SKIP_PYTHON=1 leaves out the dbfread run.
set -euo pipefail

build=${1:-build}
records=${2:-4200000}
dbfcopy=$build/tools/dbfcopy/dbfcopy
generator=$build/tools/karven-sample/karven-sample
for tool in "$dbfcopy" "$generator"; do
    [[ -x $tool ]] || { echo "missing $tool: build the targets dbfcopy and karven-sample" >&2; exit 1; }
done

if [[ -n ${XBASE_BENCH_DIR:-} ]]; then
    work=$XBASE_BENCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

expression='dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240930"'
table=$work/root/FIRMA24.P/RACN.DBF
if [[ ! -f $table ]]; then
    echo "== generating $records records of RACN.DBF"
    "$generator" "$work/root" --data-sets 1 --records "$records" --tables RACN
fi
bytes=$(stat -c %s "$table")
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "== table: $table ($mb MiB, $records records)"

now() { date +%s.%N; }
# Runs a command under /usr/bin/time -v; prints "seconds peak_kib".
measure() {
    local log=$work/time.log start end
    start=$(now)
    /usr/bin/time -v -o "$log" "$@" >"$work/out.log"
    end=$(now)
    local rss
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
    awk -v s="$start" -v e="$end" -v r="$rss" 'BEGIN { printf "%.3f %d\n", e - s, r }'
}
report() { # name seconds peak_kib
    awk -v n="$1" -v s="$2" -v r="$3" -v b="$bytes" \
        'BEGIN { printf "%-28s %8.3f s  %8.0f MB/s  peak %6.1f MiB\n", n, s, b / 1048576 / s, r / 1024 }'
}

cat "$table" >/dev/null # warm the cache

read -r s r < <(measure sh -c 'exec cat "$1" >/dev/null' sh "$table")
report "cat > /dev/null" "$s" "$r"

best=""
for run in 1 2 3; do
    rm -f "$work/racn.dbf"
    read -r s r < <(measure "$dbfcopy" "$table" "$work/racn.dbf" "$expression")
    report "dbfcopy (run $run)" "$s" "$r"
    if [[ -z $best ]] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
done
echo "   $(cat "$work/out.log")"
report "dbfcopy (best)" "$best" 0 | sed 's/peak.*//'

if [[ ${XBASE_BENCH_SKIP_PYTHON:-0} != 1 ]]; then
    cat >"$work/filter.py" <<'PY'
import sys, dbfread
kept = 0
start, end = b'20240101', b'20240930'
for r in dbfread.DBF(sys.argv[1], encoding='cp852', raw=True):
    d = r['RACNDATU']
    if start <= d <= end:
        kept += 1
print(kept, 'records kept')
PY
    read -r s r < <(measure /usr/bin/python3 "$work/filter.py" "$table")
    report "python3 dbfread filter" "$s" "$r"
    echo "   $(cat "$work/out.log")"
fi
