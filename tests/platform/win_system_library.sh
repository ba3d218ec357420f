#!/usr/bin/env bash
# The Windows mail hand-over loads MAPI32.DLL from the system folder only. The object that
# the MinGW-w64 cross compiler makes of it must import LoadLibraryExW and none of the
# loaders that search the program's folder first, and pass LOAD_LIBRARY_SEARCH_SYSTEM32
# (0x800) as the flags of that call.
# Usage: win_system_library.sh <source> <include folder>...
set -euo pipefail
source_file=$1
shift
includes=()
for dir in "$@"; do includes+=("-I$dir"); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++ -std=c++20 -O0 -c "${includes[@]}" "$source_file" -o "$work/mail.o"

imports=$(x86_64-w64-mingw32-nm "$work/mail.o" | awk '$1 == "U" { print $2 }')
if ! grep -qx '__imp_LoadLibraryExW' <<<"$imports"; then
    echo "FAIL: LoadLibraryExW is not used"
    exit 1
fi
if grep -E '^__imp_(LoadLibraryA|LoadLibraryW|LoadLibraryExA)$' <<<"$imports"; then
    echo "FAIL: a loader that searches the program's folder is used"
    exit 1
fi
# The third argument (r8d) of the call, set right before it at -O0.
if ! x86_64-w64-mingw32-objdump -dr "$work/mail.o" |
    grep -B8 '__imp_LoadLibraryExW' | grep -q 'mov    \$0x800,%r8d'; then
    echo "FAIL: LoadLibraryExW is not limited to the system folder"
    exit 1
fi
echo "MAPI32.DLL is loaded from the system folder only"
