#!/bin/sh
# One case of the fault matrix: run-fault.sh CASE WIN32_TREE. The case's game
# folder is made afresh with the game and the DLLs (without madchook.dll for
# no_hooking_library), prepared by the game itself, frozen with chattr for
# read_only_folder (root writes through permissions; the immutable attribute
# stops even root), then played.
set -eu
case=$1
tree=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
folder=$tree/faults/cases/$case

thaw() { chattr -R -i "$folder" 2>/dev/null || true; }
[ -d "$folder" ] && thaw
rm -rf "$folder"
mkdir -p "$folder"
cp "$tree/faults/bin/game_fault.exe" "$tree/qorvan/qorvan.dll" "$tree/sonvex/sonvex.dll" "$folder/"
[ "$case" = no_hooking_library ] || cp "$tree/madchook/madchook.dll" "$folder/"

run() { "$here/../build-scripts/wine-run.sh" "$tree/wineprefix" "$folder/game_fault.exe" "$@"; }
run prepare "$case"
if [ "$case" = read_only_folder ]; then
    trap thaw EXIT
    find "$folder" -type d -exec chattr +i {} +
fi
run play "$case"
