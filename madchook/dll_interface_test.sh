#!/bin/sh
# madchook.dll as its callers see it: one export, named HookAPI without
# decoration, and nothing needed beyond the system's own DLLs.
set -eu
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $1"; echo "$dump" | sed -n "$2"; exit 1; }

echo "$dump" | grep -Eq 'Export Address Table[[:space:]]+00000001$' || fail "not exactly one export" '/Export Tables/,/Table Addresses/p'
echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -Eq '\[[[:space:]]*[0-9]+\] HookAPI$' ||
    fail "HookAPI is not exported by its plain name" '/Export Tables/,/^PE File Base Relocations/p'
others=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -Eiv '^(KERNEL32|msvcrt)\.dll$' || true)
[ -z "$others" ] || fail "needs DLLs beyond the system's: $others" '/DLL Name/p'
echo "madchook.dll interface: HookAPI by name, system DLLs only"
