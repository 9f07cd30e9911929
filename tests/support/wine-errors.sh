# Wine's own reports of misused Win32 objects, as test failures. Sourced by the scripts that run
# Windows programs under Wine (run-on-console.sh here, batch-job.sh in the emulated machine);
# plain POSIX shell, as the emulated machine runs its job with /bin/sh.
#
# Wine writes an `err:` line where a program misuses an object in a way that Windows may not
# forgive: leaving a critical section the thread does not hold (err:sync:RtlLeaveCriticalSection),
# which on Windows can make a later EnterCriticalSection wait forever, closing a handle twice, and
# the like. The tests run with the err class of every debug channel on and fail on any such line,
# except winediag and systray, whose only reports here are that there is no display (the
# apartment's and the beep's windows and the desktop's tray are made without an X server), facts
# of this machine and not of the program.

# The WINEDEBUG setting for test runs: nothing but the err class.
wine_test_debug="-all,err+all,err-winediag,err-systray"
# One report more tells of the machine, not of the program: Wine's RPC service that did not start
# in the time Wine gives it, as happens on a loaded machine or in the slow emulated one.
wine_machine_errors=':err:ole:start_rpcss '

# Fails when the log of a run holds an err line of Wine's, and shows those lines again. Wine
# writes them to the program's terminal, so a line may begin in the middle of what the console
# drew.
#   check_wine_errors LOG
check_wine_errors() {
    local errors
    errors=$(grep -aoE '[0-9a-f]{4}:err:[^ ]+.*' "$1" | grep -vF "$wine_machine_errors") ||
        return 0
    printf '%s\n' "$errors"
    echo "FAILED: Wine reported misused Win32 objects (the err lines above)"
    return 1
}
