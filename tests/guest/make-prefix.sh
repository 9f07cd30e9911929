# Job of the image's one read-write boot: makes the Wine prefix that every test run starts from.
set -eu
export WINEPREFIX=/root/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine wineboot --init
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
