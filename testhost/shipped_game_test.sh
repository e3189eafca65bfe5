#!/bin/sh
# The player's road on the game as shipped, under Wine: the game untouched runs
# untranslated; `qvdict install` makes its own import start qorvan.dll;
# `qvdict uninstall` gives back the original bytes. Another build is refused,
# and started by hand through qorvan.dll it is left as it is. Last, the known
# build installed and played from a folder named in Japanese, as a Chinese
# player's system (code page 936) runs it.
#
# shipped_game_test.sh WINE_RUN PREFIX WORKDIR MAKE_SHIPPED GAME_LINKED OTHER_LINKED QORVAN_DLL QVDICT LOCALES_SCRIPT
set -eu
wine_run=$1 prefix=$2 work=$3/shipped_game_install make_shipped=$4 linked=$5 other_linked=$6 qorvan=$7 qvdict=$8
locales=$9

run() { "$wine_run" "$prefix" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
# The game's run, expecting what QORVAN_SHIPPED_EXPECT says.
play() { QORVAN_SHIPPED_EXPECT=$2 run "$1/game.exe" || fail "the game in $1 did not run $2"; }
# qvdict's exit status, its output kept in $work/qvdict.out.
qvdict() {
    status=0
    run "$qvdict" "$@" >"$work/qvdict.out" 2>&1 || status=$?
    cat "$work/qvdict.out"
    return "$status"
}
expect_status() {
    want=$1
    shift
    got=0
    qvdict "$@" || got=$?
    [ "$got" = "$want" ] || fail "qvdict $* exited $got, not $want"
}
# A game folder: the shipped executable made from `linked`, and qorvan.dll.
folder() {
    rm -rf "$1"
    mkdir -p "$1"
    run "$make_shipped" "Z:$2" "Z:$1/game.exe" $3 || fail "make_shipped_game $2"
    cp "$qorvan" "$1/"
    cp "$1/game.exe" "$1.original.exe"
}

mkdir -p "$work"

# The known build.
game=$work/known
folder "$game" "$linked" ""
play "$game" untranslated
expect_status 0 install "Z:$game"
cmp -s "$game/game.exe" "$game.original.exe" && fail "install changed nothing"
play "$game" translated
cp "$game/game.exe" "$work/installed.exe"
expect_status 0 install "Z:$game"
grep -qi "already" "$work/qvdict.out" || fail "installing twice does not say so"
cmp -s "$game/game.exe" "$work/installed.exe" || fail "installing twice changed the executable"
expect_status 0 uninstall "Z:$game"
cmp "$game/game.exe" "$game.original.exe" || fail "uninstall did not give back the original bytes"
play "$game" untranslated

# Another build whose call site reaches elsewhere: refused, nothing changed.
game=$work/other_call
folder "$game" "$other_linked" ""
expect_status 1 install "Z:$game"
grep -qi "404400" "$work/qvdict.out" || fail "the refusal does not show where the call site leads"
cmp -s "$game/game.exe" "$game.original.exe" || fail "a refused install changed the executable"
# Pointed at qorvan.dll by hand, the same length in place: start-up leaves
# the code alone and says so.
offset=$(grep -obUa "DSOUND.dll" "$game/game.exe" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || fail "no DSOUND.dll import in the other build"
printf 'qorvan.dll' | dd of="$game/game.exe" bs=1 seek="$offset" conv=notrunc status=none
play "$game" textleftoff

# Another build whose slots are other imports: refused, nothing changed.
game=$work/other_slots
folder "$game" "$linked" --other-slot-imports
expect_status 1 install "Z:$game"
grep -q "MessageBoxW" "$work/qvdict.out" || fail "the refusal does not name the import found in the slot"
cmp -s "$game/game.exe" "$game.original.exe" || fail "a refused install changed the executable"

# The known build in a folder named in Japanese, made under an ASCII name.
game="$work/ゲーム 体験版"
folder "$work/japanese" "$linked" ""
rm -rf "$game"
mv "$work/japanese" "$game"
sh "$locales" "$work/locales"
export LOCPATH="$work/locales" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
expect_status 0 install "Z:$game"
play "$game" translated
expect_status 0 uninstall "Z:$game"
cmp "$game/game.exe" "$work/japanese.original.exe" || fail "uninstall in $game did not give back the original bytes"

echo "shipped game: install, play, uninstall and the other builds as expected"
