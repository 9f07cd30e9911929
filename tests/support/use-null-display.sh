#!/usr/bin/env bash
# Makes and initialises a Wine prefix (run-on-console.sh --init) and gives it the null display
# driver. Without an X server Wine loads no display driver and makes no top-level window at all,
# not even a hidden one; with the null driver it makes them, as a desktop does, shown nowhere.
#   use-null-display.sh DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$(realpath -m "$1")
"$here/run-on-console.sh" --prefix "$prefix" --init
mkdir -p "$prefix/home"
export LC_ALL=C.UTF-8 HOME=$prefix/home WINEPREFIX=$prefix WINEDEBUG=-all
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
# The desktop takes its driver when it starts: the next run must start a new Wine server.
/usr/lib/wine/wineserver -w
