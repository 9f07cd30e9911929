// The guard on Linux: errno in place of the last error, reported as the Windows code it stands
// for. There is no error mode to set.
#include <cerrno>

#include "services/files/errno_codes.h"
#include "services/files/guarded_call.h"
#include "services/files/thread_record.h"

namespace marklaunch::detail {

GuardScope::GuardScope() : lock_(GuardLock()) {
    platform::SaveFloatEnvironment(savedEnvironment_);
    platform::SetDefaultFloatEnvironment();
    errno = 0;
}

CallReport GuardScope::Finish() {
    const int errorValue = errno;
    platform::RestoreFloatEnvironment(savedEnvironment_);
    lock_.Release();
    if (errorValue == 0) {
        return {};
    }
    // Kept for the reason's text (FailureReason): the report carries only Windows' code.
    if (ThreadRecord* record = CurrentRecord()) {
        record->systemError = errorValue;
    }
    const std::uint32_t code = SystemCodeFromErrno(errorValue);
    return {true, code, MapSystemError(code)};
}

}  // namespace marklaunch::detail
