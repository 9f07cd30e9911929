// The local clock from the system's local-time record.
#include "launcher/local_clock.h"
#include "platform/windows_calls.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

ClockFields ReadLocalClock() {
    SYSTEMTIME now{};
    // Reading the clock cannot fail; the report is not looked at.
    GuardedCall(win::GetLocalTime, &now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace marklaunch
