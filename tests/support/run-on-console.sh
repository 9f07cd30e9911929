#!/usr/bin/env bash
# Runs a Windows program under wine64 with a real console: on a pseudo-terminal of a given size,
# which Wine takes as the console screen buffer's size.
#
#   run-on-console.sh --prefix DIR [--user NAME] [--locale NAME] --init
#       makes the Wine prefix DIR and initialises it (wineboot --init, whose own output is not
#       checked, then waits until the services it started have ended). The tests' set-up steps
#       run this before the runs that are checked (CTest fixtures), since Wine reports errors of
#       its own while it creates a prefix. Give it the --user and --locale of those runs. Every
#       prefix lives in the build folder, with the home that Wine is given (DIR/home), so no run
#       depends on what an earlier one left elsewhere. Drive Y: is a second letter for drive C:.
#   run-on-console.sh --prefix DIR [--size COLSxROWS] [--user NAME] -- PROGRAM.exe [ARGS...]
#       runs the program; its exit code is this script's. With --user, Wine runs as that
#       unprivileged user, in the prefix DIR that the set-up made for it, on a copy of the
#       program's folder that the user can read. Without root this exits 77 (skipped).
#       With --clock 'YYYY-MM-DD HH:MM:SS', Wine runs on a faked clock (libfaketime) that starts
#       at that local time and runs on; the program finds the start in %MARKLAUNCH_PINNED_CLOCK%.
#       Wine runs in the C.UTF-8 locale (ANSI code page 1252, OEM 437). With --locale NAME
#       (ja_JP.UTF-8, say) it runs in that one, which gives it its code pages (932 for Japanese);
#       the locale is compiled from Debian's locale sources into DIR/../locales, so that it need
#       not be installed on the machine.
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
    # From the locale sources of Debian's locales package, into the build folder beside the
    # prefix (a path with a slash: localedef leaves the system's locale archive alone).
    locales=$(dirname "$prefix")/locales
    if [[ ! -d $locales/$locale ]]; then
        mkdir -p "$locales"
        localedef --inputfile="${locale%%.*}" --charmap="${locale#*.}" "$work/$locale" &&
            mv -T "$work/$locale" "$locales/$locale" || true
    fi
    if [[ ! -d $locales/$locale ]]; then
        echo "run-on-console.sh: cannot compile the locale $locale (./dev setup installs locales)" >&2
        exit 2
    fi
    in_locale=(LOCPATH="$locales" LC_ALL="$locale")
fi

# Wine's home is the prefix's own: the folders it links the Windows user's folders to, and
# whatever it writes for a desktop, stay in the build folder.
home=$prefix/home
run_as=()
if [[ -n "$user" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: running as another user needs root"
        exit 77
    fi
    run_as=(runuser -u "$user" -- env USER="$user")
fi

# The first folder above PATH that the user cannot pass through, or nothing.
blocking_folder() {
    runuser -u "$user" -- test -x "$1" && return 0
    local path=""
    local part
    IFS=/ read -ra parts <<<"${1#/}"
    for part in "${parts[@]}"; do
        path+=/$part
        runuser -u "$user" -- test -x "$path" || { echo "$path"; return 0; }
    done
}

# The user's prefix lives in the build folder when the user can reach it there. A build folder
# under a folder closed to other users (a clone under /root) cannot hold it: then the prefix is a
# folder of its own under /tmp, named after the build folder's, which every set-up removes and
# makes anew, so that no run finds what an earlier one left there either.
choose_user_prefix() {
    local blocked
    blocked=$(blocking_folder "$(dirname "$prefix")")
    [[ -n $blocked ]] || return 0
    local tag
    tag=$(sha256sum <<<"$prefix")
    prefix=/tmp/marklaunch-wine-$user-${tag:0:12}
    home=$prefix/home
    if [[ $init -eq 1 ]]; then
        echo "the test user $user cannot pass through $blocked ($(stat -c %A "$blocked")):" \
            "its prefix is made anew in $prefix"
        rm -rf "$prefix"
    fi
}

if [[ $init -eq 1 ]]; then
    if [[ -n "$user" ]]; then
        # A system user without a home or a login; made once, by the first set-up that needs it.
        id "$user" >/dev/null 2>&1 ||
            useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
                "$user" || id "$user" >/dev/null
        choose_user_prefix
    fi
    mkdir -p "$home"
    # Also when the user was made anew since the prefix was (with another user number).
    [[ -z "$user" ]] || chown -R "$user:" "$prefix"
    in_prefix=("${run_as[@]}" env "${in_locale[@]}" HOME="$home" WINEPREFIX="$prefix"
        WINEDEBUG=-all)
    "${in_prefix[@]}" "$wine" wineboot --init >/dev/null 2>&1
    # wineboot returns while the services it started still write the registry.
    "${in_prefix[@]}" /usr/lib/wine/wineserver -w
    if [[ ! -f $prefix/system.reg ]]; then
        echo "FAILED: wineboot did not make the prefix $prefix"
        exit 1
    fi
    # A second drive letter for drive C:, so that a test can reach one folder as C:\... and as
    # Y:\... (a second spelling of the same files, as a mapped drive or subst gives on Windows).
    ln -sfn ../drive_c "$prefix/dosdevices/y:"
    exit 0
fi

program=$1
shift

if [[ -n "$user" ]]; then
    choose_user_prefix
    # The user runs a copy of the programs, in this run's own folder, which it may read.
    chmod 755 "$work"
    cp "$(dirname "$program")"/*.exe "$work"/
    chmod 755 "$work"/*.exe
    program=$work/$(basename "$program")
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
    # length. Every process started under it shares the one faked clock. File times stay real
    # (NO_FAKE_STAT): faked, Wine would find its own wine.inf changed since the set-up made the
    # prefix, and update the prefix within the checked run, with error lines of its own.
    faked_clock=(TZ=UTC NO_FAKE_STAT=1 MARKLAUNCH_PINNED_CLOCK="$clock"
        faketime -m --exclude-monotonic "$clock")
fi

command=$(printf '%q ' "${run_as[@]}" env "${in_locale[@]}" HOME="$home" WINEPREFIX="$prefix" \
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
