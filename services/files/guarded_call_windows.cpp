// The guard on Windows: error mode 0x8001 and the thread's last error.
#include "services/files/guarded_call.h"

namespace marklaunch::detail {

namespace {

constexpr UINT kGuardedErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

}  // namespace

GuardScope::GuardScope() : lock_(GuardLock()) {
    platform::SaveFloatEnvironment(savedEnvironment_);
    platform::SetDefaultFloatEnvironment();
    savedErrorMode_ = win::SetErrorMode(kGuardedErrorMode);
    win::SetLastError(0);
}

CallReport GuardScope::Finish() {
    platform::RestoreFloatEnvironment(savedEnvironment_);
    const DWORD code = win::GetLastError();
    win::SetErrorMode(savedErrorMode_);
    lock_.Release();
    return code == 0 ? CallReport{} : CallReport{true, code, MapSystemError(code)};
}

}  // namespace marklaunch::detail
