#!/usr/bin/env bash
# marklaunch-status.exe --json under Wine, read by jq: crafted markers (quotes, backslashes, line
# breaks, control bytes, the code page's own letters, and in a double-byte code page bytes that
# are no character) give one valid JSON object a line, whose command jq gives back as UTF-8.
#   check-status-json.sh PREFIX STATUS_EXE [LOCALE]
# LOCALE (ja_JP.UTF-8) runs Wine with code page 932 in the locale that run-on-console.sh compiled
# beside the prefix; without it, code page 1252.
set -euo pipefail
prefix=$(realpath "$1")
status=$2
locale=${3:-}
command -v jq >/dev/null || { echo "jq is not installed (./dev setup)"; exit 1; }

in_locale=(LC_ALL=C.UTF-8)
[[ -z $locale ]] || in_locale=(LOCPATH="$(dirname "$prefix")/locales" LC_ALL="$locale")
work=$(mktemp -d "$(dirname "$prefix")/status-json.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# marker NAME COMMAND-BYTES: a marker left by a launcher that no longer runs.
marker() { printf '%s\r\n03-14-2024 = 09:05:07\r\n' "$2" >"$work/$1.startingapp"; }

# expect NAME TEXT: jq gives the marker's command back as TEXT.
expect() {
    local got
    got=$(jq -j --arg m "$1.startingapp" 'select(.marker | endswith($m)) | .command' "$work/out")
    [[ $got == "$2" ]] || fail "$1: command $(printf %q "$got"), not $(printf %q "$2")"
}

marker quotes $'say "hi" \'there\''
marker backslashes 'C:\Tools\x86\app.exe \"q\" \\server\share'
marker breaks $'first\r\nsecond\nthird'
marker controls $'bell\x07 esc\x1b[31m del\x7f tab\t'
if [[ -z $locale ]]; then
    # Code page 1252: E9 is e acute, 80 the euro sign; the file name is stored in UTF-8 by Wine
    # and read back through the code page.
    marker letters $'caf\xe9 \x80'
    marker $'caf\xc3\xa9' plain
else
    # Code page 932: 82 A0 is a hiragana letter; 81 20 is a lead byte without its trail, and
    # a lead byte at the very end has none either.
    marker letters $'\x82\xa0 \x81 x \x82'
fi

windows_path="Z:${work//\//\\}"
code=0
env "${in_locale[@]}" HOME="$prefix/home" WINEPREFIX="$prefix" WINEDEBUG=-all \
    /usr/lib/wine/wine64 "$status" --json "$windows_path" >"$work/out" || code=$?
[[ $code -eq 1 ]] || fail "exit code $code, not 1 (stale)"
lines=$(wc -l <"$work/out")
objects=$(jq -c 'select(type == "object" and .state == "stale" and .code == 1)' "$work/out" | wc -l)
[[ $lines -ge 5 && $objects -eq $lines ]] ||
    fail "$lines lines, $objects of them stale objects jq reads"
grep -q $'\r' "$work/out" && fail "a line ends in a carriage return"

expect quotes $'say "hi" \'there\''
expect backslashes 'C:\Tools\x86\app.exe \"q\" \\server\share'
expect breaks $'first\r\nsecond\nthird'
expect controls $'bell\x07 esc\x1b[31m del\x7f tab\t'
if [[ -z $locale ]]; then
    expect letters $'caf\xc3\xa9 \xe2\x82\xac'
    jq -e -s --arg m $'caf\xc3\xa9.startingapp' \
        'any(.[]; (.marker | endswith($m)) and .command == "plain")' "$work/out" >/dev/null ||
        fail "the marker named in the code page is not found by its UTF-8 name"
else
    grep -qF '"command":"'$'\xe3\x81\x82'' \udc81 x \udc82"' "$work/out" ||
        fail "the bytes that are no character are not escaped as \\udcXX: $(grep letters "$work/out")"
fi
[[ $failures -eq 0 ]] || { cat "$work/out"; exit 1; }
echo "$lines JSON lines read by jq"
