#!/usr/bin/env bash
# Builds the Debian package of the Linux launcher with dpkg-deb, from a tree staged here.
#   make-deb.sh DEB ARCHITECTURE BINARY MANUAL_PAGE README COPYRIGHT CHANGELOG LINTIAN_OVERRIDES
#               LIBC_ARCHIVE STATUS_BINARY STATUS_MANUAL_PAGE
# The version, the maintainer and the date of every file come from the changelog's first entry;
# LIBC_ARCHIVE is the C library the binary was linked with statically, whose source package the
# package names as Built-Using.
set -euo pipefail
deb=$1 architecture=$2 binary=$3 manual_page=$4 readme=$5 copyright=$6 changelog=$7 overrides=$8
libc=$9 status_binary=${10} status_manual_page=${11}
umask 022

version=$(dpkg-parsechangelog -l "$changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
# The same bytes from the same sources: every date is the release's.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
libc_package=$(dpkg-query -S "$(realpath "$libc")" | sed 's/: .*//')
built_using=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$libc_package")

stage=$(mktemp -d "$deb.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
doc=$stage/usr/share/doc/marklaunch
overrides_folder=$stage/usr/share/lintian/overrides
install -d "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" "$doc" "$overrides_folder"
install -m 0755 "$binary" "$stage/usr/bin/marklaunch"
gzip -9n <"$manual_page" >"$stage/usr/share/man/man1/marklaunch.1.gz"
install -m 0755 "$status_binary" "$stage/usr/bin/marklaunch-status"
gzip -9n <"$status_manual_page" >"$stage/usr/share/man/man1/marklaunch-status.1.gz"
gzip -9n <"$readme" >"$doc/README.md.gz"
# A native package: its changelog is the release history.
gzip -9n <"$changelog" >"$doc/changelog.gz"
install -m 0644 "$copyright" "$doc/copyright"
install -m 0644 "$overrides" "$overrides_folder/marklaunch"

cat >"$stage/DEBIAN/control" <<CONTROL
Package: marklaunch
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$stage/usr" | cut -f1)
Built-Using: $built_using
Section: utils
Priority: optional
Description: start a program and mark it as running while it runs
 marklaunch starts the program named on its command line and waits for it
 to end. Before the start it writes a marker file beside the name it was
 started under (NAME.startingapp) holding the command and the local date
 and time of the start; after the program has ended it deletes the marker
 and rings the terminal bell. Other software can look for the marker to
 know that the program is running and was started this way.
 .
 Each application gets a symbolic link to marklaunch of its own, in a
 folder where its users may create files: the marker is written beside
 the link. The program is linked statically and needs no other package.
 .
 marklaunch-status tells a live marker from one that a killed launcher
 left behind, waits for the application to end, and removes stale markers
 at start-up, with the exit codes of init scripts' status action.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
