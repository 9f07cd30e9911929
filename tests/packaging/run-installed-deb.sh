#!/usr/bin/env bash
# Installs the Debian package of the Linux launcher into a throwaway root (dpkg -x) and deploys it
# as its manual page says: a symbolic link to the installed binary in a sticky folder that all may
# write to. Started through the link, by an ordinary user where the test runs as root, it must
# write its marker beside the link (not beside the binary), start the program with the marker in
# place, and delete the marker afterwards. No terminal: only the marker counts here.
#   run-installed-deb.sh DEB [EMULATOR LIBRARY_ROOT]
# EMULATOR runs a binary built for another processor (qemu-aarch64-static), started as
# `EMULATOR -L LIBRARY_ROOT LINK ARGS...`: the emulator passes the link's name on as the
# launcher's own, and finds the shared libraries of that processor under LIBRARY_ROOT (Debian's
# cross C library, /usr/aarch64-linux-gnu). Where it is not installed, the test is skipped
# (exit 77).
set -euo pipefail
deb=$1 emulator=${2:-} library_root=${3:-}
fail() { echo "FAILED: $*"; exit 1; }
emulate=()
if [[ -n $emulator ]]; then
    command -v "$emulator" >/dev/null || {
        echo "SKIPPED: $emulator is not installed (Debian's qemu-user-static): the package's" \
            "binary is built for another processor and cannot run here"
        exit 77
    }
    emulate=("$(command -v "$emulator")" -L "$library_root")
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/ml-deb-XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"
dpkg -x "$deb" "$root/system"
apps=$root/srv/apps
install -d -m 1777 "$apps"
ln -s "$root/system/usr/bin/marklaunch" "$apps/startapp1"
marker=$apps/startapp1.startingapp seen=$apps/seen

# An ordinary user, as who starts an application; a sticky folder lets it create its marker.
as_user=()
[[ $(id -u) -ne 0 ]] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
before=$(date +%s)
status=0
(cd "$apps" && "${as_user[@]}" "${emulate[@]}" "$apps/startapp1" cp "$marker" "$seen") \
    </dev/null >"$root/output" 2>&1 || status=$?
after=$(date +%s)

[[ $status -eq 0 ]] || fail "exit $status: $(cat "$root/output")"
[[ -f $seen ]] || fail "the program found no marker at $marker"
! [[ -e $marker || -L $marker ]] || fail "the marker is left behind"
! [[ -e $root/system/usr/bin/marklaunch.startingapp ]] || fail "a marker beside the binary"
times=()
for ((moment = before; moment <= after; ++moment)); do
    times+=("$(date -d "@$moment" '+%m-%d-%Y = %H:%M:%S')")
done
# marklaunch-status of the same link, once the launcher has ended: no marker.
status=0
answer=$(cd "$apps" && "${as_user[@]}" "${emulate[@]}" "$root/system/usr/bin/marklaunch-status" \
    "$apps/startapp1") || status=$?
[[ $status -eq 3 && $answer == "not running: no marker $marker" ]] ||
    fail "marklaunch-status ended with $status: $answer"
found=$(cat -A "$seen")
for time in "${times[@]}"; do
    [[ $found == "cp $marker $seen^M\$"$'\n'"$time^M\$" ]] && {
        echo "$deb: started through $apps/startapp1, the marker was beside the link:"
        echo "$found"
        exit 0
    }
done
fail "the marker holds"$'\n'"$found"$'\n'"expected the command and one of: ${times[*]}"
