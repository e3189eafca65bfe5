#!/bin/sh
# Runs one Windows program under Wine for the tests: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build tree keeps its own prefix. Wine stays quiet and starts no add-on
# installer, and every program gets a virtual display, so windows and message
# boxes are real.
set -eu
prefix=$1
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

# Tests may start in parallel: the first one creates the prefix, the others
# wait. With QORVAN_WINE_UNMANAGED=1 a new prefix leaves windows unmanaged:
# with no window manager on the virtual display, Wine otherwise waits two
# seconds for one whenever a window (every message box) is hidden; programs
# that show boxes by the hundred get a prefix of their own made so.
if [ ! -f "$WINEPREFIX/.ready" ]; then
    flock "$WINEPREFIX/.lock" sh -c '
        if [ ! -f "$WINEPREFIX/.ready" ]; then
            wine wineboot -i >/dev/null 2>&1 &&
            if [ "${QORVAN_WINE_UNMANAGED:-0}" = 1 ]; then
                wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
            fi &&
            wineserver -w && touch "$WINEPREFIX/.ready"
        fi'
fi

# The display must outlive the Wine server, or Wine loses its X connection.
exec xvfb-run -a sh -c 'wine "$@"; status=$?; wineserver -w; exit $status' wine-run "$@"
