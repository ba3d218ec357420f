#!/usr/bin/env bash
# The built program under a real X server (Xvfb):
#  1. VERANT names two roots: the window appears with its title and size, and its version
#     label matches, pixel for pixel, a label "V3.0.23" drawn the same way (and not one
#     drawn as "V3.0.22"); "Izhod" ends the program with exit code 0.
#  2. Without VERANT a message box appears and, once it is closed, the program ends with a
#     non-zero exit code and without a main window.
# Screenshots are left in OUTDIR.
# Usage: xvfb_startup.sh TOVO LABEL_REFERENCE OUTDIR
set -euo pipefail

if [ -z "${TOVO_XVFB_INSIDE:-}" ]; then
    export TOVO_XVFB_INSIDE=1
    exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" bash "$0" "$@"
fi

tovo_built=$1
reference=$2
out=$3
export QT_QPA_PLATFORM=xcb
unset VERANT VRN_EXTMAIL
convert=/usr/bin/convert
compare=/usr/bin/compare

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$out" "$work/prog" "$work/acc/FIRMA19.P" "$work/acc/FIRMA20.P" "$work/acc/firma18.g" \
    "$work/data/DRUGA18.G"
# The program keeps tovo.ini and TEMP beside itself: run a copy in a folder of its own.
cp "$tovo_built" "$work/prog/tovo"
# A runtime folder of its own, so that a window of this user already open elsewhere is not
# the one brought to the front.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# Waits (xdotool --sync, bounded by timeout) for a window whose whole title is $1.
find_window() {
    timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Captures a window as PNG once two captures in a row are the same (painting has ended).
capture_window() {
    local id=$1 png=$2 previous="" current
    for _ in $(seq 1 50); do
        xwd -silent -id "$id" -out "$work/capture.xwd"
        current=$(md5sum <"$work/capture.xwd")
        [ "$current" = "$previous" ] && break
        previous=$current
        sleep 0.1
    done
    "$convert" "xwd:$work/capture.xwd" "$png"
}

echo "== two roots"
VERANT="$work/acc;$work/data" "$work/prog/tovo" &
pids+=($!)
tovo_pid=$!
win=$(find_window "Priprava podatkov za prenos")
[ -n "$win" ] || fail "no window titled 'Priprava podatkov za prenos'"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" = 311 ] && [ "$HEIGHT" = 281 ] || fail "window is ${WIDTH}x${HEIGHT}, not 311x281"
capture_window "$win" "$out/window-two-roots.png"
import -window root "$out/screen-two-roots.png"

# The version label, right edge at 304 and top at 267, against the reference drawings.
label_differs() {
    local text=$1 size ref_win
    "$reference" "$text" >"$work/ref-size.txt" &
    local ref_pid=$!
    pids+=("$ref_pid")
    ref_win=$(find_window "tovo label reference")
    [ -n "$ref_win" ] || fail "reference label window did not appear"
    read -r w h <"$work/ref-size.txt"
    capture_window "$ref_win" "$work/reference.png"
    kill "$ref_pid"
    wait "$ref_pid" 2>/dev/null || true
    "$convert" "$out/window-two-roots.png" -crop "${w}x${h}+$((304 - w))+267" +repage \
        "$work/label.png"
    # AE: the number of pixels that differ.
    "$compare" -metric AE "$work/label.png" "$work/reference.png" null: 2>&1 || true
}
same=$(label_differs "V3.0.23")
other=$(label_differs "V3.0.22")
echo "pixels differing from V3.0.23: $same, from V3.0.22: $other"
[ "$same" = 0 ] || fail "the version label does not show V3.0.23 ($same pixels differ)"
[ "$other" != 0 ] || fail "the comparison cannot tell V3.0.23 from V3.0.22"

# "Izhod" (the quit button at 231,34, 75 x 25) ends the program.
xdotool mousemove --window "$win" 268 46 click 1
rc=0
timeout 60 tail --pid="$tovo_pid" -f /dev/null || fail "the program did not end after Izhod"
wait "$tovo_pid" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after Izhod"

echo "== without VERANT"
"$work/prog/tovo" &
pids+=($!)
tovo_pid=$!
box=$(find_window "tovo")
[ -n "$box" ] || fail "no message box"
capture_window "$box" "$out/message-no-verant.png"
import -window root "$out/screen-no-verant.png"
xdotool windowfocus --sync "$box" key Return
timeout 60 tail --pid="$tovo_pid" -f /dev/null || fail "the program did not end after the message"
rc=0
wait "$tovo_pid" || rc=$?
[ "$rc" != 0 ] || fail "exit code 0 without VERANT"
if xdotool search --name "^Priprava podatkov za prenos\$" >/dev/null 2>&1; then
    fail "a main window appeared without VERANT"
fi
echo "== all checks passed"
