#!/usr/bin/env bash
# Checks the manual page as man shows it: groff finds nothing to warn about (an unknown macro or
# escape, a broken font change), the page has its sections in order, its NAME line is one that
# whatis and apropos can index, and it names the project's version.
#   check-manual-page.sh MANUAL_PAGE VERSION [PROGRAM]   (PROGRAM: marklaunch or marklaunch-status)
set -euo pipefail
page=$1 version=$2 program=${3:-marklaunch}
fail() { echo "FAILED: $page: $*"; exit 1; }

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w --local-file "$page" 2>"$warnings")
[[ ! -s $warnings ]] || fail "groff warns:"$'\n'"$(cat "$warnings")"

sections=$(grep -E '^[A-Z][A-Z ]+$' <<<"$shown")
if [[ $program == marklaunch-status ]]; then
    expected="NAME
SYNOPSIS
DESCRIPTION
OPTIONS
HOW A RUNNING LAUNCHER IS FOUND
EXIT STATUS
FILES
EXAMPLES
SEE ALSO"
else
    expected="NAME
SYNOPSIS
DESCRIPTION
THE MARKER FILE
DEPLOYMENT
EXIT STATUS
SIGNALS
FILES
EXAMPLES
SEE ALSO"
fi
[[ $sections == "$expected" ]] || fail "its sections are"$'\n'"$sections"
grep -Eq "^ +$program - [a-z]" <<<"$shown" || fail "no '$program - what it does' NAME line"
[[ $(tail -n 1 <<<"$shown") == "marklaunch $version "* ]] ||
    fail "the footer does not name version $version: $(tail -n 1 <<<"$shown")"
echo "$page: no warnings; sections: $(paste -sd, <<<"$sections")"
