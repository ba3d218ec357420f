#!/usr/bin/env bash
# Packing and testing of a run's archive against Info-ZIP, on the same work files in one
# run: our archive-bench (pack with Deflate 6 and PKWARE or AES-256 encryption on one worker per CPU,
# then test every entry: decryption, inflate, CRC-32) beside `zip -6 -P` followed by
# `unzip -t -P`. Reports the median of ROUNDS rounds of each command: seconds, MB/s of
# work data, peak memory, the CPUs used, the load average of the machine around the
# measurement, the seconds of our test alone and the ratio to Info-ZIP. Checks that each
# entry of our archive has the CRC-32 that Info-ZIP gives the same table.
# Ours runs twice a round, with each cipher (traditional PKWARE, then WinZip AES-256), on
# the same tables: one row each.
# Targets: ours at least 2.5 times as fast in wall time as the two Info-ZIP commands
# together, an archive no larger than zip -6's, under 64 MiB peak memory.
#
# usage: tools/bench/archive-pack.sh [BUILD_DIR] [RECORDS] [ROUNDS]
#   BUILD_DIR  build folder with tools/bench/archive-bench and tools/karven-sample
#              (default: build)
#   RECORDS    invoice records of the generated data set (default 1000000, about 1 GB)
#   ROUNDS     rounds of the three commands, taken in turn; the median of each counts
#              (default 3). On a shared machine more rounds tame the noise of other load.
# ARCHIVE_BENCH in the environment names another archive-bench to measure (an older build).
set -euo pipefail

build=${1:-build}
records=${2:-1000000}
rounds=${3:-3}
bench=${ARCHIVE_BENCH:-$build/tools/bench/archive-bench}
sample="$build/tools/karven-sample/karven-sample"
for program in "$bench" "$sample" zip unzip /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "missing: $program (build the targets archive-bench and karven-sample)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A data set as a run leaves it in the work folder: the tables under lower-case names.
"$sample" "$scratch/root" --data-sets 1 --records "$records" --seed 7 >/dev/null
mkdir -p "$scratch/work" "$scratch/ours" "$scratch/ours-aes" "$scratch/infozip"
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

source "$(dirname "${BASH_SOURCE[0]}")/measure.sh"
load() { cut -d' ' -f1-3 /proc/loadavg; }

load_before=$(load)
for _ in $(seq "$rounds"); do
    rm -f "$scratch/infozip/BENCH.ZIP"
    measure ours "$bench" "$scratch/work" "$scratch/ours"
    # Our test alone: "phase test: W s wall, C s CPU" of archive-bench.
    sed -n 's/^phase test: \([0-9.]*\) s wall, \([0-9.]*\) s CPU$/\1 \2/p' "$scratch/out.ours" >>"$scratch/rounds.test"
    TOVO_BENCH_ENCRYPTION=aes256 measure ours-aes "$bench" "$scratch/work" "$scratch/ours-aes"
    sed -n 's/^phase test: \([0-9.]*\) s wall, \([0-9.]*\) s CPU$/\1 \2/p' "$scratch/out.ours-aes" >>"$scratch/rounds.test-aes"
    measure zip zip -q -j -6 -P "$TOVO_BENCH_PASSWORD" "$scratch/infozip/BENCH.ZIP" "$scratch"/work/*.dbf
    measure unzip unzip -qq -t -P "$TOVO_BENCH_PASSWORD" "$scratch/infozip/BENCH.ZIP"
done
load_after=$(load)
workers=$(sed -n 's/.*, \([0-9]*\) worker threads$/\1/p' "$scratch/out.ours")

# The same CRC-32 for every table in both archives, as Info-ZIP lists them.
crcs() { unzip -v "$1" | awk 'length($7) == 8 && $7 ~ /^[0-9a-f]+$/ && $8 ~ /\.dbf$/ { print $8, $7 }' | sort; }
crcs "$scratch/ours/BENCHP.ZIP" >"$scratch/crc.ours"
crcs "$scratch/infozip/BENCH.ZIP" >"$scratch/crc.infozip"
if [ "$(wc -l <"$scratch/crc.ours")" -ne "$files" ] || ! cmp -s "$scratch/crc.ours" "$scratch/crc.infozip"; then
    echo "the entries' CRC-32 differ from Info-ZIP's:" >&2
    diff "$scratch/crc.ours" "$scratch/crc.infozip" >&2 || true
    exit 1
fi

test_phase=""
if [ -s "$scratch/rounds.test" ]; then test_phase=$(median test); fi
test_phase_aes=""
if [ -s "$scratch/rounds.test-aes" ]; then test_phase_aes=$(median test-aes); fi
awk -v bytes="$bytes" -v files="$files" -v rounds="$rounds" -v ours="$(median ours)" \
    -v z="$(median zip)" -v u="$(median unzip)" -v testphase="$test_phase" \
    -v aes="$(median ours-aes)" -v testphaseaes="$test_phase_aes" \
    -v aessize="$(stat -c %s "$scratch/ours-aes/BENCHP.ZIP")" \
    -v cpus="$(nproc)" -v workers="${workers:-?}" -v before="$load_before" -v after="$load_after" \
    -v oursize="$(stat -c %s "$scratch/ours/BENCHP.ZIP")" \
    -v infosize="$(stat -c %s "$scratch/infozip/BENCH.ZIP")" 'BEGIN {
    split(ours, o, " "); split(z, a, " "); split(u, b, " ");
    mb = bytes / 1e6;
    oc = o[2] + o[3]; ac = a[2] + a[3]; bc = b[2] + b[3];
    printf "work data: %d files, %.1f MB; median of %d rounds\n", files, mb, rounds;
    printf "CPUs: %d available, ours used %s worker threads, Info-ZIP 1; load average (1, 5, 15 min) %s before, %s after\n",
        cpus, workers, before, after;
    printf "%-26s %9s %9s %9s %9s %12s %9s\n", "", "wall s", "MB/s", "CPU s", "MB/CPU-s", "peak memory", "archive";
    row = "%-26s %9.2f %9.1f %9.2f %9.1f %8.1f MiB %6.1f MB\n";
    printf row, "ours: pack + test", o[1], mb / o[1], oc, mb / oc, o[4] / 1024, oursize / 1e6;
    if (testphase != "") {
        split(testphase, p, " ");
        printf "%-26s %9.2f %9.1f %9.2f %9.1f\n", "  of which our test", p[1], mb / p[1], p[2], mb / p[2];
    }
    split(aes, e, " "); ec = e[2] + e[3];
    printf row, "ours AES-256: pack + test", e[1], mb / e[1], ec, mb / ec, e[4] / 1024, aessize / 1e6;
    if (testphaseaes != "") {
        split(testphaseaes, q, " ");
        printf "%-26s %9.2f %9.1f %9.2f %9.1f\n", "  of which our test", q[1], mb / q[1], q[2], mb / q[2];
    }
    printf row, "Info-ZIP zip -6 -P", a[1], mb / a[1], ac, mb / ac, a[4] / 1024, infosize / 1e6;
    printf "%-26s %9.2f %9.1f %9.2f %9.1f %8.1f MiB\n", "Info-ZIP unzip -t -P", b[1], mb / b[1], bc, mb / bc, b[4] / 1024;
    t = a[1] + b[1]; tc = ac + bc;
    printf "%-26s %9.2f %9.1f %9.2f %9.1f\n", "Info-ZIP together", t, mb / t, tc, mb / tc;
    printf "ratio Info-ZIP together / ours: wall %.2fx, CPU %.2fx\n", t / o[1], tc / oc;
    printf "CRC-32 of every entry as Info-ZIP gives it; archive %s bytes (AES-256 %s) against zip -6 %s bytes\n", oursize, aessize, infosize;
    met = t / o[1] >= 2.5 && oursize <= infosize && o[4] < 64 * 1024;
    printf "target (at least 2.5x as fast in wall time, archive no larger than zip -6, under 64 MiB): %s\n",
        met ? "met" : "NOT met";
}'
