#!/bin/sh
# The demo `make` runs: run-demo.sh WIN32_TREE NATIVE_TREE. The generated game
# folder is played under Wine; then the translators' tool, built natively,
# reads the same folder (Wine's Z: is /, so it is the same path).
set -eu
win32=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
game=$win32/demo/game
qvdict=$native/tools/qvdict/qvdict

# Wine's sound driver complains on stderr where there is no sound card; keep
# everything else it says.
errors=$(mktemp)
todo=$(mktemp)
journaled=$(mktemp)
trap 'rm -f "$errors" "$todo" "$journaled"' EXIT
status=0
"$(dirname "$0")/../build-scripts/wine-run.sh" "$win32/wineprefix" "$game/demo_game.exe" 2>"$errors" || status=$?
grep -v '^ALSA lib ' "$errors" >&2 || true
[ "$status" -eq 0 ] || exit "$status"

# The translators' tool on the same folder: check finds nothing wrong (its
# exit status), and todo gives back exactly the records the game journaled,
# since the files translate none of them.
printf '\nqvdict check %s\n' "$game"
"$qvdict" check "$game"
printf '\nqvdict todo %s\n' "$game"
"$qvdict" todo "$game" >"$todo"
cat "$todo"
tr -d '\r' <"$game/text_jp.txt" | grep '^○' >"$journaled"
if ! tr -d '\r' <"$todo" | grep '^○' | cmp -s - "$journaled"; then
    echo "run-demo.sh: qvdict todo does not list the journal's records" >&2
    exit 1
fi
