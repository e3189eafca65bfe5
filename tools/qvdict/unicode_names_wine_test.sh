#!/bin/sh
# qvdict.exe under Wine in the ANSI code pages 1252, 932 and 936: folder and
# file names beyond ASCII given on the command line reach their files, and
# come back in the output as given (UTF-8); the names table of the unit
# tests runs in each code page too.
#
# unicode_names_wine_test.sh WINE_RUN PREFIX WORKDIR LOCALES_SCRIPT QVDICT QVDICT_TESTS
set -eu
wine_run=$1 prefix=$2 work=$3/unicode_names_wine locales=$4 qvdict=$5 tests=$6

fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
sh "$locales" "$work/locales"

chapter='第一章.txt'
source_a='あ'
# The marks of the comparison format: ○0000○ and ●0000●.
pair() { printf '\342\227\2130000\342\227\213%s\r\n\342\227\2170000\342\227\217%s\r\n' "$1" "$2"; }

for setting in en_US:437 ja_JP:932 zh_CN:936; do
    locale=${setting%%:*} oem=${setting#*:}
    run() { LOCPATH="$work/locales" LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" "$wine_run" "$prefix" "$@"; }

    # The unit tests' names table, in this code page.
    run "$tests" --gtest_filter='QvdictNames.*:QvdictJournalReaders.*' >"$work/$locale.tests" 2>&1 ||
        { cat "$work/$locale.tests"; fail "$locale: the unit tests' names table"; }

    # The real command line: every name in one cmd /c run, the code page shown first.
    chain="chcp"
    for name in 'Game' 'My Game' 'Café' 'ゲーム 体験版' '游戏'; do
        dir=$work/$locale/$name
        mkdir -p "$dir/mes_chs"
        pair "$source_a" "A" >"$dir/mes_chs/plain.txt"
        { printf '; SCENE01\r\n\r\n'; pair "い" "I"; } >"$dir/text_jp.txt"
        chain="$chain & \"Z:$qvdict\" merge \"Z:$dir/text_jp.txt\" --into \"Z:$dir/mes_chs/$chapter\""
        chain="$chain & \"Z:$qvdict\" check \"Z:$dir\" & \"Z:$qvdict\" lookup \"Z:$dir\" い"
    done
    run cmd /c "$chain" >"$work/$locale.out" 2>&1 || true
    out=$work/$locale.out
    grep -q ": $oem" "$out" || { cat "$out"; fail "$locale: not code page $oem"; }
    for name in 'Game' 'My Game' 'Café' 'ゲーム 体験版' '游戏'; do
        dir=$work/$locale/$name
        [ -f "$dir/mes_chs/$chapter" ] || { ls -R "$work/$locale"; cat "$out"; fail "$locale, $name: $chapter not written"; }
        grep -qF "merged 1 pair into Z:$dir/mes_chs/$chapter;" "$out" ||
            { cat "$out"; fail "$locale, $name: merge does not name its target as given"; }
        grep -qF "mes_chs/$chapter:0: warning: the name is not ASCII" "$out" ||
            { cat "$out"; fail "$locale, $name: check does not name $chapter"; }
        grep -qF "from: the comparison files, plain entry, mes_chs/$chapter:3" "$out" ||
            { cat "$out"; fail "$locale, $name: lookup does not find the merged pair"; }
    done
    [ "$(ls "$work/$locale/游戏/mes_chs" | wc -l)" = 2 ] || fail "$locale: a file written under another name"
done
echo "qvdict.exe: names beyond ASCII in code pages 1252, 932 and 936"
