#!/bin/sh
# The demo: run-demo.sh WIN32_TREE QVDICT. A player's road on a generated game:
# the game as shipped and the three DLLs in a fresh folder, `qvdict install`,
# then the game started as usual and played under Wine; then the translators'
# tool reads the same folder. QVDICT is either build of the tool: the Linux
# one, or qvdict.exe, run under Wine (whose Z: is /, so paths are the same).
set -eu
win32=$(cd "$1" && pwd)
qvdict=$2
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../build-scripts/wine-run.sh
game=$win32/demo/game

# tool COMMAND GAMEDIR
tool() {
    case $qvdict in
        *.exe) "$wine_run" "$win32/wineprefix" "$qvdict" "$1" "Z:$2" ;;
        *) "$qvdict" "$1" "$2" ;;
    esac
}

# Wine's sound driver complains on stderr where there is no sound card; keep
# everything else it says.
errors=$(mktemp)
todo=$(mktemp)
journaled=$(mktemp)
trap 'rm -f "$errors" "$todo" "$journaled"' EXIT

rm -rf "$game"
mkdir -p "$game"
cp "$win32/qorvan/qorvan.dll" "$win32/sonvex/sonvex.dll" "$win32/madchook/madchook.dll" "$game/"
"$wine_run" "$win32/wineprefix" "$win32/testhost/make_shipped_game.exe" \
    "Z:$win32/demo/demo_game.exe" "Z:$game/demo_game.exe"
printf 'qvdict install %s\n' "$game"
tool install "$game"

status=0
"$wine_run" "$win32/wineprefix" "$game/demo_game.exe" 2>"$errors" || status=$?
grep -v '^ALSA lib ' "$errors" >&2 || true
[ "$status" -eq 0 ] || exit "$status"

# The translators' tool on the same folder: check finds nothing wrong (its
# exit status), and todo gives back exactly the records the game journaled,
# since the files translate none of them.
printf '\nqvdict check %s\n' "$game"
tool check "$game"
printf '\nqvdict todo %s\n' "$game"
tool todo "$game" >"$todo"
cat "$todo"
tr -d '\r' <"$game/text_jp.txt" | grep '^○' >"$journaled"
if ! tr -d '\r' <"$todo" | grep '^○' | cmp -s - "$journaled"; then
    echo "run-demo.sh: qvdict todo does not list the journal's records" >&2
    exit 1
fi
