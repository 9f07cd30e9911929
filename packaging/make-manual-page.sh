#!/usr/bin/env bash
# Writes a manual page from its scdoc source, dated DATE (seconds since 1970).
#   make-manual-page.sh SOURCE PAGE DATE
# Two changes to what scdoc writes, so that paths and option names are never broken or turned
# into other characters: no hyphenation (scdoc's own .nh comes before .TH, which turns it back
# on; a path must not become "startin-gapp"), and the dashes of option names as minus signs (\-),
# which is what is typed and where no line is broken.
set -euo pipefail
source=$1 page=$2 date=$3
SOURCE_DATE_EPOCH=$date scdoc <"$source" |
    sed -e '/^\.TH /a .nh' \
        -e 's/\(^\|[ (/]\|\\fB\)--\([a-z]\|\\fR\| \)/\1\\-\\-\2/g' >"$page.part"
mv "$page.part" "$page"
