#!/usr/bin/env bash
# "Pomoč" on Linux under a real X server: the window (gui_help, the program's MainWindow)
# beside the manual's pages as the build made them hands the start page to the desktop's
# browser, here a recording xdg-open first on PATH; without the pages it says that there is
# no help and starts no browser.
# Usage: xvfb_help.sh GUI_HELP PAGES_DIR WORK_DIR
set -euo pipefail

if [ -z "${TOVO_XVFB_INSIDE:-}" ]; then
    export TOVO_XVFB_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

drive=$1
pages=$2
work=$3
export QT_QPA_PLATFORM=xcb
rm -rf "$work"
mkdir -p "$work/bin" "$work/prog" "$work/karven"
cp "$drive" "$work/prog/gui_help"
record="$work/opened.txt"
cat >"$work/bin/xdg-open" <<RECORDER
#!/bin/sh
printf '%s\n' "\$*" >"$record.part" && mv "$record.part" "$record"
RECORDER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" VERANT="$work/karven"
status=0

# Without the pages: the message, and no browser.
out=$("$work/prog/gui_help" 2>/dev/null) && { echo "FAIL: no message without the pages: $out" >&2; status=1; }
grep -qxF 'message: Pomoč ni na voljo: datoteke s pomočjo (help/index.html) ni v mapi programa.' <<<"$out" ||
    { echo "FAIL: not the message of a missing manual: $out" >&2; status=1; }
[ ! -e "$record" ] || { echo "FAIL: a browser was started without the pages" >&2; status=1; }

# With the pages: the start page handed to the browser, and no message.
cp -r "$pages" "$work/prog/help"
out=$("$work/prog/gui_help" 2>/dev/null) || { echo "FAIL: Pomoč told the clerk: $out" >&2; status=1; }
# The browser is started on its own; its record is waited for, within a generous bound.
for _ in $(seq 1 600); do
    [ -s "$record" ] && break
    sleep 0.1
done
opened=$(cat "$record" 2>/dev/null || true)
[ "$opened" = "file://$work/prog/help/index.html" ] ||
    { echo "FAIL: the browser was given '$opened', not the manual's start page" >&2; status=1; }
grep -q '<title>Program tovo</title>' "$work/prog/help/index.html" ||
    { echo "FAIL: help/index.html is not the manual's start page" >&2; status=1; }
[ "$status" -eq 0 ] && echo "the start page was handed to the browser: $opened"
exit "$status"
