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

# Tests may start in parallel: the first one creates the prefix, the others wait.
if [ ! -f "$WINEPREFIX/.ready" ]; then
    flock "$WINEPREFIX/.lock" sh -c '
        if [ ! -f "$WINEPREFIX/.ready" ]; then
            wine wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.ready"
        fi'
fi

# The display must outlive the Wine server, or Wine loses its X connection.
exec xvfb-run -a sh -c 'wine "$@"; status=$?; wineserver -w; exit $status' wine-run "$@"
