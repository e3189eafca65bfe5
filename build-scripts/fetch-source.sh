#!/bin/sh
# Fetches one Debian source package and unpacks it, with Debian's patches
# applied: fetch-source.sh PACKAGE DESTDIR gives the tree DESTDIR/PACKAGE.
# Once that tree is there, a second run does nothing. Needs the deb-src entry
# that bootstrap.sh adds.
set -eu
package=$1
dest=$2
tree=$dest/$package
# Written last: a tree without it is a run that broke off, and is unpacked anew.
stamp=$tree.unpacked
downloads=$dest/$package.download

[ -f "$stamp" ] && exit 0
rm -rf "$tree" "$downloads"
mkdir -p "$downloads"
# The folder belongs to the build, not to apt's sandbox user: download as ourselves.
(cd "$downloads" && apt-get source -qq --download-only -o APT::Sandbox::User="$(id -un)" "$package")
# apt has checked every file against the archive's signed index already.
dpkg-source --no-check --no-copy -x "$downloads"/*.dsc "$tree"
touch "$stamp"
