#!/bin/sh
# qorvan.dll as the game and Windows see it: exactly one export, ordinal 1
# without a name; DirectSoundCreate imported from DSOUND.dll by ordinal 1; and
# nothing needed beyond the system's own DLLs.
set -eu
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $1"; echo "$dump" | sed -n "$2"; exit 1; }

echo "$dump" | grep -Eq 'Export Address Table[[:space:]]+00000001$' || fail "not exactly one export" '/Export Tables/,/Table Addresses/p'
echo "$dump" | grep -Eq '\[Name Pointer/Ordinal\] Table[[:space:]]+00000000$' || fail "an export has a name" '/Export Tables/,/Table Addresses/p'
echo "$dump" | grep -Eq 'Ordinal Base[[:space:]]+1$' || fail "the export is not ordinal 1" '/Export Tables/,/Table Addresses/p'
echo "$dump" | sed -n '/DLL Name: DSOUND.dll/,/^$/p' | grep -Eq '^[[:space:]]*80000001[[:space:]]+1[[:space:]]+<none>' ||
    fail "DirectSoundCreate is not imported by ordinal 1" '/DLL Name: DSOUND.dll/,/^$/p'
others=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -Eiv '^(KERNEL32|USER32|msvcrt|DSOUND)\.dll$' || true)
[ -z "$others" ] || fail "needs DLLs beyond the system's: $others" '/DLL Name/p'
echo "qorvan.dll interface: 1 export by ordinal, DirectSoundCreate by ordinal, system DLLs only"
