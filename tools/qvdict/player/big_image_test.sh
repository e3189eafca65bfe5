#!/bin/sh
# check and doctor on images far larger than the memory they may use: a
# 5 GiB image (more than the game reads) and a 1 GiB one (walked to its end),
# both sparse files of zeros, under a 256 MiB address-space limit. Each must
# give its report; reading an image whole would end in an allocation failure.
# Usage: big_image_test.sh QVDICT
set -u
qvdict=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
limit_kib=262144
failures=0

# run NAME SIZE COMMAND EXPECTED: the report of COMMAND on a folder holding a
# sparse mes_chs.bin of SIZE bytes must hold EXPECTED.
run() {
    name=$1 size=$2 command=$3 expected=$4
    mkdir -p "$dir/$name/mes_chs"
    printf '\342\227\2130001\342\227\213\343\201\202\343\201\204\r\n\342\227\2170001\342\227\217\344\275\240\r\n' >"$dir/$name/mes_chs/a.txt"
    truncate -s "$size" "$dir/$name/mes_chs.bin"
    out=$( (ulimit -v $limit_kib && "$qvdict" "$command" "$dir/$name") 2>&1)
    status=$?
    case "$out" in
    *"$expected"*)
        if [ $status -ne 1 ]; then
            echo "FAIL $name $command: exit status $status, wanted 1"
            failures=$((failures + 1))
        fi ;;
    *)
        echo "FAIL $name $command: exit status $status, no \"$expected\" in:"
        echo "$out"
        failures=$((failures + 1)) ;;
    esac
}

run five_gib 5368709120 check "the shipped image is 5368709120 bytes, more than the 2147483647 the game reads"
run five_gib 5368709120 doctor "mes_chs.bin: 5368709120 bytes, more than the 2147483647 the game reads: the game skips it"
run one_gib 1073741828 check "damaged at byte 1073741820"
run one_gib 1073741828 doctor "damaged: the game reads 53687091 entries and ignores the last 8 of 1073741828 bytes"
[ $failures -eq 0 ] && echo "all rows passed"
[ $failures -eq 0 ]
