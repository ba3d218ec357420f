#!/usr/bin/env bash
# Packing and verification of a run's archive against Info-ZIP, on the same work files in
# one run: our archive-bench (pack with Deflate 6 and PKWARE encryption on one worker per
# CPU, then test every entry) beside `zip -6 -P` followed by `unzip -t -P`. Reports
# seconds, MB/s of work data, peak memory, the CPUs used, the load average of the machine
# around the measurement and the ratio to Info-ZIP. Target: ours at least 1.8 times as
# fast in wall time as the two Info-ZIP commands together, under 64 MiB peak memory.
#
# usage: tools/bench/archive-pack.sh [BUILD_DIR] [RECORDS] [ROUNDS]
#   BUILD_DIR  build folder with tools/bench/archive-bench and tools/karven-sample
#              (default: build)
#   RECORDS    invoice records of the generated data set (default 1000000, about 1 GB)
#   ROUNDS     rounds of the three commands, taken in turn; the best time of each counts
#              (default 1). On a shared machine more rounds tame the noise of other load.
set -euo pipefail

build=${1:-build}
records=${2:-1000000}
rounds=${3:-1}
bench="$build/tools/bench/archive-bench"
sample="$build/tools/karven-sample/karven-sample"
for program in "$bench" "$sample" zip unzip /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "missing: $program (build the targets archive-bench and karven-sample)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A data set as a run leaves it in the work folder: the tables under lower-case names.
"$sample" "$scratch/root" --data-sets 1 --records "$records" --seed 7 >/dev/null
mkdir -p "$scratch/work" "$scratch/ours" "$scratch/infozip"
for f in "$scratch"/root/*.DBF "$scratch"/root/*/*.DBF; do
    name=$(basename "$f" | tr '[:upper:]' '[:lower:]')
    [ -e "$scratch/work/$name" ] || cp "$f" "$scratch/work/$name"
done
bytes=$(cat "$scratch"/work/*.dbf | wc -c)
files=$(ls "$scratch"/work | wc -l)
cat "$scratch"/work/*.dbf >/dev/null # both sides start from a warm cache

# A fresh random password for this run only.
TOVO_BENCH_PASSWORD=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 20)
export TOVO_BENCH_PASSWORD

measure() { # label, command...: prints "label wall-seconds user sys peak-KiB"
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$@" >"$scratch/out.$label"
    echo "$label $(cat "$scratch/time")"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
best() { # keeps the round with the smaller wall time: previous, new
    if [ -z "$1" ] || awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(y[2] < x[2]) }'; then
        echo "$2"
    else
        echo "$1"
    fi
}

ours="" zip_run="" unzip_run=""
load_before=$(load)
for _ in $(seq "$rounds"); do
    rm -f "$scratch/infozip/BENCH.ZIP"
    ours=$(best "$ours" "$(measure ours "$bench" "$scratch/work" "$scratch/ours")")
    zip_run=$(best "$zip_run" "$(measure zip zip -q -j -6 -P "$TOVO_BENCH_PASSWORD" "$scratch/infozip/BENCH.ZIP" "$scratch"/work/*.dbf)")
    unzip_run=$(best "$unzip_run" "$(measure unzip unzip -qq -t -P "$TOVO_BENCH_PASSWORD" "$scratch/infozip/BENCH.ZIP")")
done
load_after=$(load)
workers=$(sed -n 's/.*, \([0-9]*\) worker threads$/\1/p' "$scratch/out.ours")

awk -v bytes="$bytes" -v files="$files" -v rounds="$rounds" -v ours="$ours" -v z="$zip_run" -v u="$unzip_run" \
    -v cpus="$(nproc)" -v workers="${workers:-?}" -v before="$load_before" -v after="$load_after" \
    -v oursize="$(stat -c %s "$scratch/ours/BENCHP.ZIP")" \
    -v infosize="$(stat -c %s "$scratch/infozip/BENCH.ZIP")" 'BEGIN {
    split(ours, o, " "); split(z, a, " "); split(u, b, " ");
    mb = bytes / 1e6;
    oc = o[3] + o[4]; ac = a[3] + a[4]; bc = b[3] + b[4];
    printf "work data: %d files, %.1f MB; best of %d rounds\n", files, mb, rounds;
    printf "CPUs: %d available, ours used %s worker threads, Info-ZIP 1; load average (1, 5, 15 min) %s before, %s after\n",
        cpus, workers, before, after;
    printf "%-26s %9s %9s %9s %9s %12s %9s\n", "", "wall s", "MB/s", "CPU s", "MB/CPU-s", "peak memory", "archive";
    row = "%-26s %9.2f %9.1f %9.2f %9.1f %8.1f MiB %6.1f MB\n";
    printf row, "ours: pack + verify", o[2], mb / o[2], oc, mb / oc, o[5] / 1024, oursize / 1e6;
    printf row, "Info-ZIP zip -6 -P", a[2], mb / a[2], ac, mb / ac, a[5] / 1024, infosize / 1e6;
    printf "%-26s %9.2f %9.1f %9.2f %9.1f %8.1f MiB\n", "Info-ZIP unzip -t -P", b[2], mb / b[2], bc, mb / bc, b[5] / 1024;
    t = a[2] + b[2]; tc = ac + bc;
    printf "%-26s %9.2f %9.1f %9.2f %9.1f\n", "Info-ZIP together", t, mb / t, tc, mb / tc;
    printf "ratio Info-ZIP together / ours: wall %.2fx, CPU %.2fx\n", t / o[2], tc / oc;
    printf "target (ours at least 1.8x as fast in wall time, under 64 MiB): %s\n",
        (t / o[2] >= 1.8 && o[5] < 64 * 1024) ? "met" : "NOT met";
}'
