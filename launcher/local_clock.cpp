// DateText and TimeText against the system's local clock.
#include <new>

#include "launcher/local_clock.h"

namespace marklaunch {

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
