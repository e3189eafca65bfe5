#!/bin/sh
# Installs what the build and the tests need on a Debian machine, and nothing
# when it is all there already: a second run only asks dpkg and returns.
set -eu

packages="make cmake g++ clang libclang-rt-14-dev googletest libgtest-dev
libbenchmark-dev libssl-dev g++-mingw-w64-i686 mingw-w64-i686-dev
wine wine32:i386 xvfb xauth"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $p"
done
i386_known=yes
dpkg --print-foreign-architectures | grep -qx i386 || i386_known=no

[ -z "$missing" ] && [ "$i386_known" = yes ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo "$0" "$@"
    fi
    echo "bootstrap: missing packages:$missing; run as root to install them" >&2
    exit 1
fi

echo "bootstrap: installing$missing" >&2
if [ "$i386_known" = no ]; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
