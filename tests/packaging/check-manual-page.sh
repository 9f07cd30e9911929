#!/usr/bin/env bash
# Checks the manual page as man shows it: groff finds nothing to warn about (an unknown macro or
# escape, a broken font change), nor does mandoc's lint; the page has its sections in order, its
# NAME line is one that whatis and apropos can index, and it names the project's version. At 80
# and at 60 columns no line runs past the edge, no word is hyphenated at a line's end, and paths
# and option names show whole, their dashes as typed. ENVIRONMENT names the variables the
# launcher reads; NOTES translates both messages.
#   check-manual-page.sh MANUAL_PAGE VERSION [PROGRAM]   (PROGRAM: marklaunch or marklaunch-status)
set -euo pipefail
page=$1 version=$2 program=${3:-marklaunch}
fail() { echo "FAILED: $page: $*"; exit 1; }

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
show() { LC_ALL=C.UTF-8 MANWIDTH=$1 man --warnings=w --local-file "$page" 2>"$warnings"; }
shown=$(show 80)
[[ ! -s $warnings ]] || fail "groff warns:"$'\n'"$(cat "$warnings")"

# scdoc starts every section with an empty paragraph, which both formatters skip: mandoc's
# "skipping paragraph macro" says so, and is no fault of the page. Its style remarks are not
# warnings.
lint=$(mandoc -T lint -W warning "$page" 2>&1 | grep -v 'WARNING: skipping paragraph macro' || true)
[[ -z $lint ]] || fail "mandoc -T lint warns:"$'\n'"$lint"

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
OPTIONS
TERMINAL
THE MARKER FILE
DEPLOYMENT
EXIT STATUS
SIGNALS
ENVIRONMENT
FILES
NOTES
EXAMPLES
SEE ALSO"
fi
[[ $sections == "$expected" ]] || fail "its sections are"$'\n'"$sections"
grep -Eq "^ +$program - [a-z]" <<<"$shown" || fail "no '$program - what it does' NAME line"
[[ $(tail -n 1 <<<"$shown") == "marklaunch $version "* ]] ||
    fail "the footer does not name version $version: $(tail -n 1 <<<"$shown")"

section() { awk -v name="$1" '/^[A-Z][A-Z ]+$/ { inside = ($0 == name) } inside' <<<"$shown"; }
# The launcher's page names what it reads and translates its messages, and shows its paths whole.
whole=(/usr/local/sbin/marklaunch-clear --wait --remove-stale)
if [[ $program == marklaunch ]]; then
    for variable in PATH LC_ALL LC_CTYPE LANG NO_COLOR TERM; do
        grep -Eq "^ +$variable\b|, $variable\b" <<<"$(section ENVIRONMENT)" ||
            fail "ENVIRONMENT does not name $variable"
    done
    for translation in "Error creating the MarkerFile file" "Error deleting the MarkerFile file"; do
        grep -q "$translation" <<<"$(section NOTES | tr -s ' \n' '  ')" ||
            fail "NOTES does not translate: $translation"
    done
    whole=(/srv/apps/alice/startapp1.startingapp /srv/apps/startapp1.startingapp
        /usr/bin/marklaunch /dev/tty)
fi

for width in 80 60; do
    text=$(show "$width")
    widest=$(wc -L <<<"$text")
    [[ $widest -le $width ]] ||
        fail "at $width columns a line is $widest wide:"$'\n'"$(awk -v w="$width" 'length > w' <<<"$text")"
    ! grep -En '[[:alpha:]](‐|-)$' <<<"$text" ||
        fail "at $width columns a word is hyphenated at the end of a line (above)"
    for whole in "${whole[@]}" --help --version; do
        grep -qF -- "$whole" <<<"$text" || fail "at $width columns $whole is not shown whole"
    done
done
echo "$page: no warnings; fits 60 columns; sections: $(paste -sd, <<<"$sections")"
