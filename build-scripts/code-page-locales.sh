#!/bin/sh
# Makes the locales that give Wine the ANSI code pages the tests run in, in a
# folder of the test's own (run with LOCPATH=DIR LANG=NAME LC_ALL=NAME):
# en_US.UTF-8 gives 1252, ja_JP.UTF-8 932, zh_CN.UTF-8 936.
# code-page-locales.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
for locale in en_US ja_JP zh_CN; do
    [ -d "$dir/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8" 2>/dev/null ||
        [ -d "$dir/$locale.UTF-8" ] || { echo "localedef $locale failed" >&2; exit 1; }
done
