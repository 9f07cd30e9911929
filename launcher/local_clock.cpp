// DateText and TimeText against the system's local clock.
#include <new>

#include "launcher/date_time_text.h"
#include "platform/windows_calls.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

namespace {

ClockFields ReadLocalClock() {
    SYSTEMTIME now{};
    // Reading the clock cannot fail; the report is not looked at.
    GuardedCall(win::GetLocalTime, &now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace

// Out of memory, a text is empty rather than an exception out of a service.
std::string DateText() {
    try {
        return FormatDateText(ReadLocalClock());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string TimeText() {
    try {
        return FormatTimeText(ReadLocalClock());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace marklaunch
