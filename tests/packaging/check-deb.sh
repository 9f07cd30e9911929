#!/usr/bin/env bash
# Checks the Debian package of the Linux launcher: lintian (pedantic) reports neither an error nor
# a warning and overrides nothing; the control fields are those of a command-line tool linked
# against the shared C library with the C++ runtime linked in, its dependencies computed; the
# package holds exactly the two binaries, their compressed manual pages, their bash completions,
# the users' README (not the developers' document), the changelog, the copyright file, which
# grants the terms of the sources' LICENSE, and every file of packaging/examples as an example, no
# more; and
# every date in it, of the files, the control files and the archive's members, is the changelog entry's, which
# lies before the build, so that the same sources give the same package.
#   check-deb.sh DEB ARCHITECTURE VERSION CHANGELOG SOURCE_FOLDER
set -euo pipefail
deb=$1 architecture=$2 version=$3 changelog=$4 sources=$5
fail() { echo "FAILED: $deb: $*"; exit 1; }

echo "lintian $deb:"
report=$(lintian --fail-on none --display-info --pedantic --show-overrides --tag-display-limit 0 \
    "$deb" 2>&1) || fail "lintian failed: $report"
echo "$report"
! grep -Eq '^[EW]: ' <<<"$report" || fail "lintian reports an error or a warning (above)"
! grep -Eq '^O: ' <<<"$report" || fail "lintian overrides a tag (above)"

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    [[ $(field "$1") == "$2" ]] || fail "$1 is '$(field "$1")', not '$2'"
}
expect_field Package marklaunch
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Section utils
expect_field Priority optional
# The shared C library of the package's own processor, by its package's plain name; the C++
# runtime is linked in, so no package of it is needed.
depends=$(field Depends)
[[ $depends =~ (^|, )libc6\ \(\>=\ [0-9.]+\)(,|$) ]] || fail "Depends names no libc6: '$depends'"
! [[ $depends =~ libstdc\+\+|libgcc ]] || fail "Depends names the C++ runtime: '$depends'"
! [[ $depends =~ :|-cross ]] || fail "Depends names a cross package or a processor: '$depends'"
for relation in Pre-Depends Built-Using; do
    [[ -z $(field "$relation") ]] || fail "has $relation: $(field "$relation")"
done
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 5 ]] || fail "the description has no long text"

# Mode, owner and name of each file; folders as well, all root's.
contents=$(dpkg-deb --contents "$deb" | awk '{print $1, $2, $6}')
examples=$(cd "$sources/packaging/examples" && LC_ALL=C ls -A)
[[ -n $examples ]] || fail "packaging/examples holds no example"
expected="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/marklaunch
-rwxr-xr-x root/root ./usr/bin/marklaunch-status
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/marklaunch
-rw-r--r-- root/root ./usr/share/bash-completion/completions/marklaunch-status
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/marklaunch/
-rw-r--r-- root/root ./usr/share/doc/marklaunch/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/marklaunch/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/marklaunch/copyright
drwxr-xr-x root/root ./usr/share/doc/marklaunch/examples/
$(sed 's|^|-rw-r--r-- root/root ./usr/share/doc/marklaunch/examples/|' <<<"$examples")
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/marklaunch-status.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/marklaunch.1.gz"
sorted() { LC_ALL=C sort -k3 <<<"$1"; }
[[ $(sorted "$contents") == "$(sorted "$expected")" ]] ||
    fail "holds other files than expected:"$'\n'"$(diff <(sorted "$expected") <(sorted "$contents"))"

# The files' own bytes: the users' README, the completions and the examples as the sources have
# them, and a copyright file in the machine-readable format that grants the LICENSE's terms.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
share=$unpacked/usr/share
cmp -s <(zcat "$share/doc/marklaunch/README.md.gz") "$sources/README.md" ||
    fail "README.md.gz is not the sources' README.md"
for program in marklaunch marklaunch-status; do
    cmp -s "$share/bash-completion/completions/$program" \
        "$sources/packaging/bash-completion/$program" || fail "the completion of $program differs"
done
while read -r example; do
    cmp -s "$share/doc/marklaunch/examples/$example" "$sources/packaging/examples/$example" ||
        fail "the example $example differs from packaging/examples/$example"
done <<<"$examples"
copyright=$share/doc/marklaunch/copyright
head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file grants no Expat (MIT) license"
holders='2026 the marklaunch developers'
grep -qx "Copyright: $holders" "$copyright" || fail "the copyright file names other holders"
grep -qx "Copyright (c) $holders" "$sources/LICENSE" || fail "LICENSE names other holders"
terms() { sed -n '/Permission is hereby granted/,$p' "$1" | sed 's/^ //; /^\.$/d' | tr -s ' \n' ' '; }
[[ $(terms "$copyright") == "$(terms "$sources/LICENSE")" ]] ||
    fail "the copyright file's terms are not those of LICENSE"

# Every date, to the second, in UTC: the files', the control files', the archive members'.
release=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
[[ $release -le $(date +%s) ]] || fail "the changelog entry is dated after the build"
stamp=$(TZ=UTC date -d "@$release" '+%F %T')
dates() { TZ=UTC tar --list --verbose --full-time | awk '{print $4, $5, $6}'; }
others=$( (dpkg-deb --fsys-tarfile "$deb" | dates; dpkg-deb --ctrl-tarfile "$deb" | dates) |
    grep -v "^$stamp " || true)
[[ -z $others ]] || fail "files not dated $stamp, the changelog entry's date:"$'\n'"$others"
members=$(TZ=UTC ar tv "$deb")
member_stamp=$(TZ=UTC date -d "@$release" '+%b %e %H:%M %Y' | tr -s ' ')
others=$(tr -s ' ' <<<"$members" | grep -vF " $member_stamp " || true)
[[ -z $others ]] || fail "archive members not dated $member_stamp:"$'\n'"$members"
echo "$deb: fields, files and dates ($stamp UTC, the changelog entry's) as expected"
