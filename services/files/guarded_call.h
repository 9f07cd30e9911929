// GuardedCall: the one way the services make a system call whose failure they report.
//
// Windows: while the call runs, the system shows no critical-error box and no open-file error box
// (error mode 0x8001); the call fails instead. The thread's last-error value is cleared before the
// call and read after it, and that value alone makes the report: non-zero means failed. A call
// that succeeds but leaves a last error (CreateFileA with OPEN_ALWAYS on an existing file leaves
// 183) is reported as failed, so every caller judges its own call by the result, the report or
// both.
//
// Linux: errno takes the place of the last error, and the report carries the Windows code that
// the errno value stands for (SystemCodeFromErrno), so that numbers are the same on both systems.
// POSIX calls may leave errno set when they succeed, so callers judge by the result and take the
// reason from the report. There is no error mode.
//
// GuardedCall records nothing: the caller decides and calls RaiseError. One process-wide lock,
// not re-entrant, serialises all guarded calls, the unbounded wait for a child included, since
// the error mode is process-wide state on Windows.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/float_environment.h"
#include "platform/lock.h"
#include "services/files/system_errors.h"

#if defined(_WIN32)
#include "platform/windows_calls.h"
#endif

namespace marklaunch {

struct CallReport {
    bool failed = false;
    std::uint32_t systemCode = 0;  // the last-error value after the call (Windows' code)
    std::uint8_t number = 0;       // MapSystemError(systemCode); 0 when not failed
};

template <typename Result>
struct Guarded {
    Result result;
    CallReport report;
};

namespace detail {

platform::Lock& GuardLock();

// The steps around the call, in their order: lock, floating-point environment, the system's error
// state before it; environment, error state and lock after it.
class GuardScope {
public:
    GuardScope();
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

    CallReport Finish();

private:
    platform::LockGuard lock_;
    platform::FloatEnvironment savedEnvironment_{};
#if defined(_WIN32)
    UINT savedErrorMode_ = 0;
#endif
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
