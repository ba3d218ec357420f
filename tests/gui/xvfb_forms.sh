#!/usr/bin/env bash
# Every form under a real X server with a window manager (Openbox), first with the fonts that
# scripts/setup installs, then with a wide fallback font. Screenshots of each window with its
# frame go to OUTDIR/stand-in and OUTDIR/fallback; the run fails when a caption is cut, a
# control covers another, or "311225" typed into a freshly opened end-date prompt does not
# give 31.12.2025.
# Usage: xvfb_forms.sh FORM_SCREENS OUTDIR
set -euo pipefail

if [ -z "${TOVO_XVFB_INSIDE:-}" ]; then
    export TOVO_XVFB_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

screens=$1
out=$2
export QT_QPA_PLATFORM=xcb
rm -rf "$out"
mkdir -p "$out"

wm_pid=""
cleanup() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true; }
trap cleanup EXIT

openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has announced itself on the root window.
for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break
    fi
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "FAIL: no window manager" >&2; exit 1; }

status=0
# With the stand-in fonts that scripts/setup installs, then with the wide fallback font;
# TOVO_FORM_FONTS names the passes to make (Windows always has Tahoma and the program brings
# its stand-ins, so the Windows build makes only the first).
for fonts in ${TOVO_FORM_FONTS:-stand-in fallback}; do
    echo "== $fonts fonts"
    args=("$out/$fonts")
    [ "$fonts" = fallback ] && args+=(--fallback-font)
    "$screens" "${args[@]}" | tee "$out/$fonts-report.txt" || status=$?
    grep -q '^end date typed: 31.12.2025$' "$out/$fonts-report.txt" ||
        { echo "FAIL: the typed end date" >&2; status=1; }
done
ls "$out"/*/*.png
exit "$status"
