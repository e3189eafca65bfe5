#!/bin/sh
# The demo `make` runs: run-demo.sh WIN32_TREE NATIVE_TREE. The generated game
# folder is played under Wine; then, when it has been built, the translators'
# tool reads the same folder (Wine's Z: is /, so it is the same path).
set -eu
win32=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
game=$win32/demo/game
qvdict=$native/tools/qvdict/qvdict

# Wine's sound driver complains on stderr where there is no sound card; keep
# everything else it says.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
"$(dirname "$0")/../build-scripts/wine-run.sh" "$win32/wineprefix" "$game/demo_game.exe" 2>"$errors" || status=$?
grep -v '^ALSA lib ' "$errors" >&2 || true
[ "$status" -eq 0 ] || exit "$status"

# The translators' tool on the same folder; skipped where it is not built.
if [ -x "$qvdict" ]; then
    for command in check todo; do
        printf '\nqvdict %s %s\n' "$command" "$game"
        "$qvdict" "$command" "$game"
    done
fi
