# Job of the image's one read-write boot: makes the Wine prefix that every test run starts from.
set -eu
# Wine's own error reports go to the job's log, which is shown when the prefix cannot be made.
export WINEPREFIX=/root/wine-prefix WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
# On a slow machine (an emulated one on a busy host) wineboot has been seen to end with an error
# (53) after five minutes: a second run finishes the prefix or fails as well. What counts is the
# prefix itself, checked below.
status=0
/usr/lib/wine/wine wineboot --init || status=$?
if [ "$status" -ne 0 ]; then
    echo "wineboot --init ended with $status; once more"
    /usr/lib/wine/wineserver -w
    /usr/lib/wine/wine wineboot --init
fi
# wineboot returns while the services it started still write the registry.
/usr/lib/wine/wineserver -w
# The null display driver: without an X server Wine makes no top-level window, not even a hidden
# one such as the launcher's that hears of the session's end.
/usr/lib/wine/wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
/usr/lib/wine/wineserver -w
test -f "$WINEPREFIX/system.reg"
# Drive Y: is a second letter for drive C:, as on the host's prefixes (tests/support/run-on-console.sh).
ln -sfn ../drive_c "$WINEPREFIX/dosdevices/y:"
ls -d "$WINEPREFIX/drive_c/windows/syswow64"
echo "prefix ready"
