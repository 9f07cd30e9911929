#!/usr/bin/env bash
# Checks the Debian package of the Linux launcher: lintian reports neither an error nor a warning
# (besides the one the package overrides: that the binary is static, which it is on purpose; the
# output shows it), the control fields are those of a static command-line tool, and the package
# holds exactly the two binaries, their compressed manual pages, the README, the changelog, the copyright
# file and lintian's override.
#   check-deb.sh DEB ARCHITECTURE VERSION
set -euo pipefail
deb=$1 architecture=$2 version=$3
fail() { echo "FAILED: $deb: $*"; exit 1; }

echo "lintian $deb:"
# Overridden tags are shown too; lintian would then count them as failures itself.
report=$(lintian --fail-on none --display-info --pedantic --show-overrides --tag-display-limit 0 \
    "$deb" 2>&1) || fail "lintian failed: $report"
echo "$report"
! grep -Eq '^[EW]: ' <<<"$report" || fail "lintian reports an error or a warning (above)"

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    [[ $(field "$1") == "$2" ]] || fail "$1 is '$(field "$1")', not '$2'"
}
expect_field Package marklaunch
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Section utils
expect_field Priority optional
# Static: the binary needs nothing from any other package.
for relation in Depends Pre-Depends Recommends; do
    [[ -z $(field "$relation") ]] || fail "has $relation: $(field "$relation")"
done
[[ $(field Built-Using) == glibc\ \(=* || $(field Built-Using) == cross-toolchain-base\ \(=* ]] ||
    fail "Built-Using does not name the C library it carries: '$(field Built-Using)'"
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 5 ]] || fail "the description has no long text"

# Mode, owner and name of each file; folders as well, all root's.
contents=$(dpkg-deb --contents "$deb" | awk '{print $1, $2, $6}')
expected="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/marklaunch
-rwxr-xr-x root/root ./usr/bin/marklaunch-status
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/marklaunch/
-rw-r--r-- root/root ./usr/share/doc/marklaunch/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/marklaunch/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/marklaunch/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/marklaunch
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/marklaunch-status.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/marklaunch.1.gz"
[[ $(sort -k3 <<<"$contents") == "$expected" ]] ||
    fail "holds other files than expected:"$'\n'"$contents"
echo "$deb: fields and files as expected"
