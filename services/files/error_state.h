// The error state of a calling sequence.
//
// Service operations never throw and return no status: a failing step records a number with
// RaiseError into the calling thread's ErrorNumber and the operation returns normally. Success
// never clears the number; a caller that wants to see one operation's failure calls ClearError
// right before it and tests ErrorNumber() against 0 right after it.
//
// The number lives in a per-thread record that ServiceState sets up. Every thread that calls a
// service operation must hold a ServiceState for the length of its calls.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace marklaunch {

// Recorded by any service operation that runs out of memory.
inline constexpr std::uint8_t kOutOfMemory = 7;

// 0 when nothing was recorded since the thread's ServiceState began or since its last ClearError.
std::uint8_t ErrorNumber();

void ClearError();

// Records a failure; the last one wins. 0 is no failure and is recorded as 51.
void RaiseError(std::uint8_t number);

#if !defined(_WIN32)
// The system's text for why the recorded failure happened ("Permission denied"), as Linux tools
// give it: from the errno of the failed call behind it, or standing for the number (ReasonErrno).
const char* FailureReason();
#endif

// Sets up the per-thread record of the service operations for the thread that creates it (one
// storage slot, a thread-specific key on Linux, and one zero-filled record), and releases both
// when it ends. Set up once, on the main thread, at process start.
class ServiceState {
public:
    ServiceState();
    ~ServiceState();
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    // False when the slot or the record could not be had; the services must not be used then.
    bool ready() const { return record_ != nullptr; }

private:
#if defined(_WIN32)
    unsigned long slot_;
#else
    pthread_key_t key_{};
    bool hasKey_ = false;
#endif
    void* record_ = nullptr;
};

}  // namespace marklaunch
