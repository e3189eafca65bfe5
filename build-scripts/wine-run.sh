#!/bin/sh
# Runs one Windows program under Wine for the tests: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build tree keeps its own prefix; Wine stays quiet, starts no add-on
# installer, and gets a virtual display so that windows and message boxes are real.
set -eu
prefix=$1
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

# Tests may start in parallel: the first one creates the prefix, the others wait.
if [ ! -f "$WINEPREFIX/.initialised" ]; then
    flock "$WINEPREFIX/.lock" sh -c '
        if [ ! -f "$WINEPREFIX/.initialised" ]; then
            wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.initialised"
        fi'
fi
exec xvfb-run -a wine "$@"
