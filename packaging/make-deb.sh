#!/usr/bin/env bash
# Builds the Debian package of the Linux launcher with dpkg-deb, from a tree staged here.
#   make-deb.sh DEB ARCHITECTURE DATE README COPYRIGHT CHANGELOG FILE...
# Each FILE is a program, installed in /usr/bin; a manual page NAME.N, installed compressed in
# /usr/share/man/manN; a file of a folder named bash-completion, installed in
# /usr/share/bash-completion/completions; or a file of a folder named examples, installed in
# /usr/share/doc/marklaunch/examples. The version and the maintainer come from the changelog's first entry;
# DATE (seconds since 1970) is the date of every file, so that the same sources give the same
# package. The programs' dependencies are computed from the shared libraries they need
# (dpkg-shlibdeps), also for a program built for another processor with Debian's cross libraries.
set -euo pipefail
deb=$1 architecture=$2 date=$3 readme=$4 copyright=$5 changelog=$6
shift 6
umask 022

version=$(dpkg-parsechangelog -l "$changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)

work=$(mktemp -d "$deb.stage.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The layout dpkg-shlibdeps expects: the source's control file, the package's tree beside it.
stage=$work/debian/marklaunch
install -d "$stage"
chmod 0755 "$stage"
printf 'Source: marklaunch\n\nPackage: marklaunch\nArchitecture: any\n' >"$work/debian/control"
doc=$stage/usr/share/doc/marklaunch
install -d "$stage/DEBIAN" "$doc"
programs=()
for file in "$@"; do
    name=$(basename "$file")
    folder=$(basename "$(dirname "$file")")
    if [[ $folder == bash-completion ]]; then
        install -D -m 0644 "$file" "$stage/usr/share/bash-completion/completions/$name"
    elif [[ $folder == examples ]]; then
        install -D -m 0644 "$file" "$doc/examples/$name"
    elif [[ $name =~ \.([1-8])$ ]]; then
        install -d "$stage/usr/share/man/man${BASH_REMATCH[1]}"
        gzip -9n <"$file" >"$stage/usr/share/man/man${BASH_REMATCH[1]}/$name.gz"
    else
        install -D -m 0755 "$file" "$stage/usr/bin/$name"
        programs+=("usr/bin/$name")
    fi
done
gzip -9n <"$readme" >"$doc/README.md.gz"
# A native package: its changelog is the release history.
gzip -9n <"$changelog" >"$doc/changelog.gz"
install -m 0644 "$copyright" "$doc/copyright"

# Built on this machine for another processor, the programs need that processor's libraries,
# which Debian's cross packages hold under /usr/TRIPLET. Their shlibs name the cross packages
# (libgcc-s1-arm64-cross) or qualify the name with the processor (libc6:arm64); on a machine of
# that processor the package needs the libraries' own packages, by their plain names.
host_arch=$(dpkg-architecture -q DEB_HOST_ARCH)
libraries=()
if [[ $architecture != "$host_arch" ]]; then
    triplet=$(dpkg-architecture -a"$architecture" -q DEB_HOST_MULTIARCH 2>/dev/null)
    libraries=(-l"/usr/$triplet/lib")
fi
depends=$(cd "$work" && DEB_HOST_ARCH=$architecture dpkg-shlibdeps -O "${libraries[@]}" \
    "${programs[@]/#/debian/marklaunch/}" | sed -n 's/^shlibs:Depends=//p')
depends=$(sed -e "s/:$architecture\\b//g" -e "s/-$architecture-cross\\b//g" <<<"$depends")
[[ -n $depends ]] || { echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$stage/DEBIAN/control" <<CONTROL
Package: marklaunch
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$stage/usr" | cut -f1)
Depends: $depends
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
 the link.
 .
 marklaunch-status tells a live marker from one that a killed launcher
 left behind, waits for the application to end, and removes stale markers
 at start-up, with the exit codes of init scripts' status action.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$date" {} +
SOURCE_DATE_EPOCH=$date dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
