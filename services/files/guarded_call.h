// GuardedCall: the one way the services make a system call whose failure they report.
//
// While the call runs, the system shows no critical-error box and no open-file error box (error
// mode 0x8001); the call fails instead. The thread's last-error value is cleared before the call
// and read after it, and that value alone makes the report: non-zero means failed. A call that
// succeeds but leaves a last error (CreateFileA with OPEN_ALWAYS on an existing file leaves 183)
// is reported as failed, so every caller judges its own call by the result, the report or both.
//
// GuardedCall records nothing: the caller decides and calls RaiseError. One process-wide lock,
// not re-entrant, serialises all guarded calls, the unbounded wait for a child included, since
// the error mode is process-wide state.
#pragma once

#include <cfenv>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/lock.h"
#include "platform/windows_calls.h"
#include "services/files/system_errors.h"

namespace marklaunch {

struct CallReport {
    bool failed = false;
    DWORD systemCode = 0;     // the last-error value after the call
    std::uint8_t number = 0;  // MapSystemError(systemCode); 0 when not failed
};

template <typename Result>
struct Guarded {
    Result result;
    CallReport report;
};

namespace detail {

constexpr UINT kGuardedErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

platform::Lock& GuardLock();

// The steps around the call, in their order: lock, floating-point environment, error mode and
// last error before it; environment, last error, error mode and lock after it.
class GuardScope {
public:
    GuardScope() : lock_(GuardLock()) {
        std::fegetenv(&savedEnvironment_);
        std::fesetenv(FE_DFL_ENV);
        savedErrorMode_ = win::SetErrorMode(kGuardedErrorMode);
        win::SetLastError(0);
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

    CallReport Finish() {
        std::fesetenv(&savedEnvironment_);
        const DWORD code = win::GetLastError();
        win::SetErrorMode(savedErrorMode_);
        lock_.Release();
        return code == 0 ? CallReport{} : CallReport{true, code, MapSystemError(code)};
    }

private:
    platform::LockGuard lock_;
    std::fenv_t savedEnvironment_{};
    UINT savedErrorMode_ = 0;
};

}  // namespace detail

// Calls fn(args...) under the guard. Returns the call's own result with the report, or the
// report alone for a call without a result.
template <typename Fn, typename... Args>
auto GuardedCall(Fn&& fn, Args&&... args) {
    using Result = std::invoke_result_t<Fn, Args...>;
    detail::GuardScope guard;
    if constexpr (std::is_void_v<Result>) {
        std::forward<Fn>(fn)(std::forward<Args>(args)...);
        return guard.Finish();
    } else {
        Result result = std::forward<Fn>(fn)(std::forward<Args>(args)...);
        CallReport report = guard.Finish();
        return Guarded<Result>{result, report};
    }
}

}  // namespace marklaunch
