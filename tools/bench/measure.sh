# The timing of the benchmarks, sourced by archive-pack.sh and whole-run.sh; uses $scratch.

# Runs a command under /usr/bin/time and appends "wall user sys peak-KiB" to rounds.LABEL.
# A command that fails ends the benchmark: its time would measure nothing. /usr/bin/time
# then writes "Command exited with non-zero status N" before its own line, so the figures
# are on the last line of its output.
measure() { # label, command...
    local label=$1 status=0
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$@" >"$scratch/out.$label" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$label failed (exit $status):" >&2
        cat "$scratch/out.$label" >&2
        exit 1
    fi
    tail -n1 "$scratch/time" >>"$scratch/rounds.$label"
}
# The median round of LABEL (by wall time): "wall user sys peak-KiB".
median() { sort -n -k1,1 "$scratch/rounds.$1" | awk '{ l[NR] = $0 } END { print l[int((NR + 1) / 2)] }'; }
