#!/usr/bin/env bash
# The installed launcher started as itself writes no marker into its own folder: the package is
# installed into a throwaway root (dpkg -x), whose usr/bin is laid over /usr/bin in a mount
# namespace of this test's own, writable into the test's folder (the rest of the system stays as it
# is, and nothing is written into the real /usr/bin). There, /usr/bin/marklaunch, /bin/marklaunch (where /bin leads to /usr/bin) and
# marklaunch found on PATH end with 125 and two lines that say how to make a launcher of one's
# own, for root and for an ordinary user alike, and start nothing; a link of one's own elsewhere
# starts its program with the marker beside the link.
#   run-installed-program.sh DEB [EMULATOR LIBRARY_ROOT]
# EMULATOR and LIBRARY_ROOT as for run-installed-deb.sh. Needs root, for the mount namespace and
# the ordinary user; skipped otherwise (exit 77).
set -euo pipefail
if [[ ${1:-} == --inside ]]; then
    shift
    root=$1 emulator=${2:-} library_root=${3:-}
    fail() { echo "FAILED: $*"; exit 1; }
    # Writable, as /usr/bin is for root: what would be written there lands in the test's folder.
    mkdir "$root/upper" "$root/work"
    mount -t overlay overlay \
        -o "lowerdir=$root/system/usr/bin:/usr/bin,upperdir=$root/upper,workdir=$root/work" /usr/bin
    emulate=()
    [[ -z $emulator ]] || emulate=("$emulator" -L "$library_root")
    expected="marklaunch: writes no marker into /usr/bin; start it through a link of your own:
  ln -s /usr/bin/marklaunch ~/kiosk/startapp1   (see marklaunch(1))"
    ran=$root/ran
    starts=("/usr/bin/marklaunch" "marklaunch")
    # /bin/marklaunch too where /bin leads to /usr/bin; not under the emulator, which looks a path
    # up under LIBRARY_ROOT first, where the cross tools have a bin folder of their own: the
    # emulated launcher finds "/bin" to be that folder, which a machine of that processor does not.
    if [[ -z $emulator && $(stat -L -c %d:%i /bin) == "$(stat -c %d:%i /usr/bin)" ]]; then
        starts+=("/bin/marklaunch")
    fi
    for user in root nobody; do
        as_user=()
        [[ $user == root ]] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        for start in "${starts[@]}"; do
            # The emulator is given the launcher's file and passes the name on as its own.
            file=$start
            [[ $start == */* ]] || file=$(PATH=/usr/bin command -v "$start")
            command=("$start")
            [[ -z $emulator ]] || command=(-0 "$start" "$file")
            status=0
            error=$(cd "$root" && PATH=/usr/bin:/bin "${as_user[@]}" "${emulate[@]}" "${command[@]}" \
                touch "$ran" 2>&1 >/dev/null </dev/null) || status=$?
            [[ $status -eq 125 && $error == "$expected" ]] ||
                fail "as $user, $file ended with $status and said:"$'\n'"$error"
            ! [[ -e $ran ]] || fail "as $user, $file started its program"
            ! [[ -e /usr/bin/marklaunch.startingapp || -e $root/upper/marklaunch.startingapp ]] ||
                fail "as $user, $file left a marker in /usr/bin"
            echo "as $user, $start: 125, nothing started, and said:"$'\n'"$error"
        done
    done
    # A link of one's own elsewhere works as ever.
    install -d -o 65534 -g 65534 "$root/kiosk"
    ln -s /usr/bin/marklaunch "$root/kiosk/startapp1"
    link=("$root/kiosk/startapp1")
    [[ -z $emulator ]] || link=(-0 "$root/kiosk/startapp1" "$root/kiosk/startapp1")
    status=0
    (cd "$root/kiosk" && setpriv --reuid=65534 --regid=65534 --clear-groups "${emulate[@]}" \
        "${link[@]}" cp "$root/kiosk/startapp1.startingapp" "$root/kiosk/seen") \
        </dev/null >"$root/output" 2>&1 || status=$?
    [[ $status -eq 0 && -f $root/kiosk/seen ]] ||
        fail "the link of one's own ended with $status: $(cat "$root/output")"
    echo "a link of one's own, $root/kiosk/startapp1: its marker was beside it"
    exit 0
fi

deb=$1 emulator=${2:-} library_root=${3:-}
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: needs root, for a mount namespace over /usr/bin and an ordinary user"
    exit 77
fi
if [[ -n $emulator ]]; then
    command -v "$emulator" >/dev/null || {
        echo "SKIPPED: $emulator is not installed (Debian's qemu-user-static)"
        exit 77
    }
    emulator=$(command -v "$emulator")
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/ml-installed-XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"
dpkg -x "$deb" "$root/system"
unshare --mount --propagation private "$0" --inside "$root" "$emulator" "$library_root"
