#!/usr/bin/env bash
# Runs a Windows program under wine64 with a real console: on a pseudo-terminal of a given size,
# which Wine takes as the console screen buffer's size.
#
#   run-on-console.sh --prefix DIR --init
#       creates the Wine prefix (the first start takes a while), so that the tests need not.
#   run-on-console.sh --prefix DIR [--size COLSxROWS] [--user NAME] -- PROGRAM.exe [ARGS...]
#       runs the program; its exit code is this script's. With --user, Wine runs as that
#       unprivileged user (created when missing), with its own prefix and a copy of the
#       program's folder that the user can read. Without root this exits 77 (skipped).
#       With --clock 'YYYY-MM-DD HH:MM:SS', Wine runs on a faked clock (libfaketime) that starts
#       at that local time and runs on; the program finds the start in %MARKLAUNCH_PINNED_CLOCK%.
#       Wine runs in the C.UTF-8 locale (ANSI code page 1252, OEM 437). With --locale NAME
#       (ja_JP.UTF-8, say) it runs in that one, which gives it its code pages (932 for Japanese);
#       the locale is compiled for the run, so that it need not be installed on the machine. Give
#       the same --locale to --init.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-errors.sh"

wine=/usr/lib/wine/wine64
prefix=""
size=120x40
user=""
clock=""
locale=""
init=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --prefix) prefix=$2; shift 2 ;;
        --size) size=$2; shift 2 ;;
        --user) user=$2; shift 2 ;;
        --clock) clock=$2; shift 2 ;;
        --locale) locale=$2; shift 2 ;;
        --init) init=1; shift ;;
        --) shift; break ;;
        *) echo "run-on-console.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n "$prefix" ]] || { echo "run-on-console.sh: --prefix is required" >&2; exit 2; }
prefix=$(realpath -m "$prefix")

# uxtheme=n,b: a uxtheme.dll beside a program is loaded before Wine's own, as Windows loads it
# (it is no known DLL there), so that a DLL planted beside the launcher can show.
export WINEDLLOVERRIDES="mscoree,mshtml=;uxtheme=n,b"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wine takes its ANSI and OEM code pages, and how file names are stored, from the Unix locale.
# C.UTF-8, whatever the caller's: code page 1252, and any character in a file name.
in_locale=(LC_ALL=C.UTF-8)
if [[ -n "$locale" ]]; then
    # From the locale sources of Debian's locales package, into this run's own folder.
    mkdir -p "$work/locales"
    localedef --inputfile="${locale%%.*}" --charmap="${locale#*.}" "$work/locales/$locale" || {
        echo "run-on-console.sh: cannot compile the locale $locale (./dev setup installs locales)" >&2
        exit 2
    }
    in_locale=(LOCPATH="$work/locales" LC_ALL="$locale")
fi

if [[ $init -eq 1 ]]; then
    mkdir -p "$prefix"
    env "${in_locale[@]}" WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" wineboot --init >/dev/null 2>&1
    # wineboot returns once the prefix is ready; the services it started may run on.
    exit 0
fi

program=$1
shift
run_as=()

if [[ -n "$user" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: running as another user needs root"
        exit 77
    fi
    id "$user" >/dev/null 2>&1 || useradd --system --create-home "$user"
    # The program's folder may sit where the user cannot reach it (under /root, say).
    chmod 755 "$work"
    cp "$(dirname "$program")"/*.exe "$work"/
    chmod 755 "$work"/*.exe
    program=$work/$(basename "$program")
    prefix=$(eval echo "~$user")/.marklaunch-wine
    run_as=(runuser -u "$user" -- env HOME="$(eval echo "~$user")" USER="$user")
fi

# The terminal's input must never end: at its end, script types an end-of-file byte into the
# terminal, which the Wine console turns into a key press that a waiting test would take.
mkfifo "$work/input"
exec 3<>"$work/input"

faked_clock=()
if [[ -n "$clock" ]]; then
    if ! command -v faketime >/dev/null; then
        echo "run-on-console.sh: --clock needs faketime (./dev setup installs it)" >&2
        exit 2
    fi
    # In UTC, so the pinned time is the local time on any machine. The library for threaded
    # programs, as Wine is one; the monotonic clock stays real, so waits and time-outs keep their
    # length. Every process started under it shares the one faked clock.
    faked_clock=(TZ=UTC MARKLAUNCH_PINNED_CLOCK="$clock" faketime -m --exclude-monotonic "$clock")
fi

command=$(printf '%q ' "${run_as[@]}" env "${in_locale[@]}" WINEPREFIX="$prefix" \
    WINEDEBUG="$wine_test_debug" "${faked_clock[@]}" "$wine" "$program" "$@")
cols=${size%x*}
rows=${size#*x}
# What the terminal shows is the console drawn with escape sequences; the log keeps the text.
# Wine's own reports reach the terminal too: its standard error must stay the terminal, which the
# program and its children take as their console.
script --quiet --return --command "stty cols $cols rows $rows; $command" /dev/null <&3 |
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' |
    tee "$work/log"
status=${PIPESTATUS[0]}
exec 3>&-
check_wine_errors "$work/log" || [[ $status -ne 0 ]] || status=1
exit "$status"
