#!/bin/sh
# Installs what the build and the tests need on a Debian 12 machine, and does
# nothing when it is all there already: a second run only asks dpkg and returns.
set -eu

packages="make cmake g++ clang libclang-rt-14-dev googletest libgtest-dev
libbenchmark-dev libssl-dev libvorbis-dev g++-mingw-w64-i686 mingw-w64-i686-dev
wine wine32:i386 wine64 xvfb xauth dpkg-dev e2fsprogs nlohmann-json3-dev
locales gettext python3-polib i18nspector translate-toolkit chromium"

# Where the kernel runs no 32-bit code (some virtual machines boot with ia32
# emulation off), Wine's 32-bit loader runs under qemu's user-mode emulator.
# Bookworm's qemu 7.2 ignores MAP_FIXED_NOREPLACE, which makes Wine probe the
# address space page by page for minutes and then crash; backports' qemu works.
QEMU_MIN_VERSION=1:8
BACKPORTS=/etc/apt/sources.list.d/qorvan-bookworm-backports.sources
BINFMT=/proc/sys/fs/binfmt_misc
DEBIAN_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
# What the build compiles itself from Debian's source packages (Google Benchmark
# for the Windows tree) comes from the archive of the machine's own Debian entry.
DEBIAN_ENTRY=/etc/apt/sources.list.d/debian.sources
DEB_SRC=/etc/apt/sources.list.d/qorvan-deb-src.sources
CODENAME=$(. /etc/os-release && echo "$VERSION_CODENAME")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "bootstrap: needs root for: $*" >&2
        exit 1
    fi
}

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = installed ]
}

# The first URI of the deb822 entry that serves this release's own suite, and
# whether that entry has deb-src already: "URI yes" or "URI no"; empty if none.
debian_entry() {
    awk -v suite="$CODENAME" '
        function judge() {
            if ((" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " ")) {
                split(uris, first, " ")
                print first[1], ((" " types " ") ~ / deb-src / ? "yes" : "no")
                done = 1
                exit
            }
            types = uris = suites = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { judge(); next }
        sub(/^Types:[ \t]*/, "") { types = $0 }
        sub(/^URIs:[ \t]*/, "") { uris = $0 }
        sub(/^Suites:[ \t]*/, "") { suites = $0 }
        END { if (!done) judge() }
    ' "$DEBIAN_ENTRY"
}

new_sources=""
if [ ! -f "$DEB_SRC" ] && [ -f "$DEBIAN_ENTRY" ]; then
    entry=$(debian_entry)
    case "$entry" in
        *" no")
            # The same keyring as Debian's own entry: apt refuses one archive under two keyrings.
            printf '%s\n' 'Types: deb-src' "URIs: ${entry% no}" "Suites: $CODENAME" 'Components: main' \
                "Signed-By: $DEBIAN_KEYRING" | as_root tee "$DEB_SRC" >/dev/null
            new_sources=yes
            ;;
        "") echo "bootstrap: no Debian entry in $DEBIAN_ENTRY; make bench cannot fetch source packages" >&2 ;;
    esac
fi

missing=""
for p in $packages; do
    installed "$p" || missing="$missing $p"
done

if [ -n "$missing" ] || ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "bootstrap: installing$missing" >&2
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
elif [ -n "$new_sources" ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi

# Does this kernel run the 32-bit Wine loader by itself (or through a binfmt
# handler registered already)?
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    exit 0
fi

qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)
if [ -z "$qemu_version" ] || dpkg --compare-versions "$qemu_version" lt "$QEMU_MIN_VERSION"; then
    echo "bootstrap: this kernel runs no 32-bit code; installing qemu's i386 emulator from bookworm-backports" >&2
    if [ ! -f "$BACKPORTS" ]; then
        # The same keyring as Debian's own entry: apt refuses one archive under two keyrings.
        printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
            'Components: main' "Signed-By: $DEBIAN_KEYRING" |
            as_root tee "$BACKPORTS" >/dev/null
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -t bookworm-backports qemu-user-static
fi

# The registration lives in the kernel only: it is made again after every boot,
# and after an upgrade of qemu, since the F flag keeps the old binary open.
mountpoint -q "$BINFMT" || as_root mount -t binfmt_misc binfmt_misc "$BINFMT"
[ -e "$BINFMT/qemu-i386" ] && as_root sh -c "echo -1 > $BINFMT/qemu-i386"
as_root sh -c "printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' > $BINFMT/register"
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "bootstrap: the 32-bit Wine loader still does not run on this machine" >&2
    exit 1
fi
