#!/bin/sh
# A display and a Wine server kept up for a whole test run in one prefix:
# wine-session.sh start|stop PREFIX. wine-run.sh uses them while they live.
# The session ends at stop, or when the process that started it (ctest) is
# gone, so an interrupted run leaves nothing behind.
set -eu
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
. "$(dirname "$self")/wine-prefix.sh"
action=$1
wine_prefix_ready "$2"
session=$WINEPREFIX/.session

stop() {
    [ -f "$session" ] || return 0
    read -r _ xvfb <"$session" || true
    rm -f "$session"
    wineserver -k 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}

case $action in
stop) stop ;;
start)
    stop
    ready=$WINEPREFIX/.session.display
    rm -f "$ready"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" </dev/null >/dev/null 2>&1 &
    xvfb=$!
    tries=0
    until [ -s "$ready" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] && kill -0 "$xvfb" 2>/dev/null || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    display=:$(head -n 1 "$ready")
    rm -f "$ready"
    # A server that persists keeps Wine's own services running between
    # programs. They are started here, away from the test's output: a service
    # started by a test would hold its pipe open, and ctest wait for it.
    DISPLAY=$display wineserver -p </dev/null >/dev/null 2>&1
    DISPLAY=$display wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    echo "$display $xvfb" >"$session"
    # Stopped only while still this session: a later run may have begun one.
    setsid sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 2; done
                  read -r _ xvfb <"$3/.session" && [ "$xvfb" = "$4" ] && "$2" stop "$3"' \
        watch "$PPID" "$self" "$WINEPREFIX" "$xvfb" </dev/null >/dev/null 2>&1 &
    ;;
*) echo "usage: wine-session.sh start|stop PREFIX" >&2; exit 2 ;;
esac
