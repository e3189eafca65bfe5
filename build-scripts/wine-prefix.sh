# Sourced by wine-run.sh and wine-session.sh: the Wine environment of the
# tests, and the prefix made once. Tests may start in parallel: the first one
# creates the prefix, the others wait. With QORVAN_WINE_UNMANAGED=1 a new
# prefix leaves windows unmanaged: with no window manager on the virtual
# display, Wine otherwise waits two seconds for one whenever a window (every
# message box) is hidden; programs that show boxes by the hundred get a prefix
# of their own made so. A program that crashes has its backtrace printed and
# ends: Wine's crash dialog would wait on the virtual display until the
# test's timeout.
wine_prefix_ready() {
    mkdir -p "$1"
    WINEPREFIX=$(cd "$1" && pwd)
    export WINEPREFIX
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    [ -f "$WINEPREFIX/.ready" ] && return 0
    flock "$WINEPREFIX/.lock" sh -c '
        if [ ! -f "$WINEPREFIX/.ready" ]; then
            wine wineboot -i >/dev/null 2>&1 &&
            wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
            if [ "${QORVAN_WINE_UNMANAGED:-0}" = 1 ]; then
                wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
            fi &&
            wineserver -w && touch "$WINEPREFIX/.ready"
        fi'
}
