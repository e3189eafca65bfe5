#!/bin/sh
# Runs one Windows program under Wine for the tests: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build tree keeps its own prefix. Wine stays quiet and starts no add-on
# installer, and every program gets a virtual display, so windows and message
# boxes are real.
set -eu
. "$(dirname "$0")/wine-prefix.sh"
wine_prefix_ready "$1"
shift

# Inside a session (wine-session.sh, which ctest starts around a run) the
# display and the Wine server are already up: starting both for every program
# costs seconds each time under the emulator.
if [ -f "$WINEPREFIX/.session" ]; then
    read -r display xvfb <"$WINEPREFIX/.session" || true
    if [ -n "${xvfb:-}" ] && kill -0 "$xvfb" 2>/dev/null; then
        DISPLAY=$display exec wine "$@"
    fi
fi

# Otherwise a display of its own, which must outlive the Wine server, or Wine
# loses its X connection.
exec xvfb-run -a sh -c 'wine "$@"; status=$?; wineserver -w; exit $status' wine-run "$@"
