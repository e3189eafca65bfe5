#!/bin/sh
# sonvex.dll as Windows sees it: exactly the four exports by their plain
# names, HookAPI imported from madchook.dll, and nothing else needed beyond
# the system's own DLLs.
set -eu
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $1"; echo "$dump" | sed -n "$2"; exit 1; }

exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
[ "$exports" = "init msgb myCreateFileA oggmemdec " ] || fail "exports are: $exports" '/Export Tables/,/^$/p'
echo "$dump" | sed -n '/DLL Name: madchook.dll/,/^$/p' | grep -Eq '[[:space:]]HookAPI$' ||
    fail "HookAPI is not imported from madchook.dll" '/DLL Name/,/^$/p'
others=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -Eiv '^(KERNEL32|USER32|msvcrt|madchook)\.dll$' || true)
[ -z "$others" ] || fail "needs DLLs beyond the system's and madchook.dll: $others" '/DLL Name/p'
echo "sonvex.dll interface: init, msgb, myCreateFileA, oggmemdec; HookAPI from madchook.dll; system DLLs otherwise"
