# Job of a test run in the guest: the i686 test program beside the product exes, run under the
# 32-bit Wine loader on a pseudo-terminal, whose size becomes the console's screen buffer.
# The host leaves the programs, planted.dll and gtest-filter in the share and reads tests.status
# back.
set -u
. /share/wine-errors.sh
export WINEPREFIX=/root/wine-prefix WINEDEBUG=$wine_test_debug
# uxtheme=n,b: a uxtheme.dll beside a program is loaded before Wine's own, as Windows loads it
# (it is no known DLL there), so that a DLL planted beside the launcher can show.
export WINEDLLOVERRIDES="mscoree,mshtml=;uxtheme=n,b"
# As on the host (run-on-console.sh): Wine's code pages and file names follow the Unix locale, and
# C.UTF-8 gives code page 1252 and file names in any character.
export LC_ALL=C.UTF-8
run=/tmp/run
mkdir -p "$run"
cp /share/windows_tests.exe /share/probe.exe /share/planted.dll /share/marklaunch.exe \
    /share/marklaunch-status.exe "$run/"
filter=$(cat /share/gtest-filter)

# The terminal's input must never end: at its end, script types an end-of-file byte into the
# terminal, which the Wine console turns into a key press that a waiting test would take.
mkfifo /tmp/input
exec 3<>/tmp/input
# Wine's own processes (its services, the desktop) start with the first program of each boot and,
# in this slow machine, may report errors of their own while they come up (seen: the desktop's
# windows not yet made). They are started, and the server kept, before the run that is checked,
# whose err lines are then the programs' own; this start's output is not checked.
/usr/lib/wine/wineserver -p
script --quiet --return --command "/usr/lib/wine/wine cmd /c exit" /dev/null <&3 >/dev/null 2>&1
started=$(cut -d ' ' -f 1 /proc/uptime)
timeout --kill-after=10 "$(cat /share/time-limit)" script --quiet --return --command \
    "stty cols 120 rows 40; /usr/lib/wine/wine $run/windows_tests.exe --gtest_color=no --gtest_filter='$filter'" \
    /dev/null <&3 >/tmp/console.out
status=$?
exec 3>&-
# What the terminal shows is the console drawn with escape sequences; the log keeps the text.
perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' /tmp/console.out |
    tee /tmp/console.log
check_wine_errors /tmp/console.log || [ "$status" -ne 0 ] || status=1
echo "$status" >/share/tests.status
echo "guest: the tests took $(awk -v s="$started" '{ print int($1 - s) }' /proc/uptime) s"
