#!/bin/sh
# qvdict.exe under Wine in the ANSI code pages 1252, 932 and 936: folder and
# file names beyond ASCII given on the command line reach their files, and
# come back in the output as given (UTF-8); the names table of the unit
# tests runs in 932 and 936 too.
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

for setting in en_US:1252 ja_JP:932 zh_CN:936; do
    locale=${setting%%:*} codepage=${setting#*:}
    run() {
        QVDICT_EXPECT_CODE_PAGE=$codepage LOCPATH="$work/locales" LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" \
            "$wine_run" "$prefix" "$@"
    }

    # The unit tests' names table through every command, in this code page
    # (the Windows unit tests run it in 1252 already).
    filter='QvdictNames.*'
    [ "$codepage" = 1252 ] && filter='QvdictNames.RunsInTheCodePageAsked'
    run "$tests" --gtest_filter="$filter" >"$work/$locale.tests" 2>&1 ||
        { cat "$work/$locale.tests"; fail "$locale: the unit tests' names table"; }

    # The real command line, its arguments and output.
    for name in 'ゲーム 体験版' '游戏'; do
        dir=$work/$locale/$name
        mkdir -p "$dir/mes_chs"
        pair "$source_a" "A" >"$dir/mes_chs/plain.txt"
        { printf '; SCENE01\r\n\r\n'; pair "い" "I"; } >"$dir/text_jp.txt"
        out=$work/$locale.out
        run "$qvdict" merge "Z:$dir/text_jp.txt" --into "Z:$dir/mes_chs/$chapter" >"$out" 2>&1 ||
            { cat "$out"; fail "$locale, $name: merge failed"; }
        grep -qF "merged 1 pair into Z:$dir/mes_chs/$chapter;" "$out" ||
            { cat "$out"; fail "$locale, $name: merge does not name its target as given"; }
        [ "$(ls "$dir/mes_chs")" = "$(printf 'plain.txt\n%s' "$chapter")" ] ||
            { ls "$dir/mes_chs"; fail "$locale, $name: $chapter not written under its name"; }
        run "$qvdict" check "Z:$dir" >"$out" 2>&1 || { cat "$out"; fail "$locale, $name: check failed"; }
        grep -qF "mes_chs/$chapter:0: warning: the name is not ASCII" "$out" &&
            grep -qF "2 files, 2 pairs kept" "$out" || { cat "$out"; fail "$locale, $name: check does not read $chapter"; }
    done
done
echo "qvdict.exe: names beyond ASCII in code pages 1252, 932 and 936"
