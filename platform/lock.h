// A process-wide lock and its scoped owner, for the services' locks.
//
// On Windows it is a critical section: every Windows since NT has one, and it needs no thread
// runtime, so the product exe imports nothing newer than Windows XP has. Elsewhere it is the
// standard mutex. Only Windows takes a lock it already holds, which a critical section allows its
// owner: the guarded wait for the application runs the window procedures of the launcher's
// thread, and one of them makes guarded calls of its own (at the session's end).
#pragma once

#if defined(_WIN32)
#include "platform/windows_calls.h"
#else
#include <mutex>
#endif

namespace platform {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    void unlock();

private:
#if defined(_WIN32)
    CRITICAL_SECTION section_;
#else
    std::mutex mutex_;
#endif
};

// Holds a lock from construction to the end of the scope, or until Release.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(&lock) { lock_->lock(); }
    ~LockGuard() { Release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    void Release() {
        if (lock_ != nullptr) {
            lock_->unlock();
            lock_ = nullptr;
        }
    }

private:
    Lock* lock_;
};

#if defined(_WIN32)
inline Lock::Lock() {
    win::InitializeCriticalSection(&section_);
}
inline Lock::~Lock() {
    win::DeleteCriticalSection(&section_);
}
inline void Lock::lock() {
    win::EnterCriticalSection(&section_);
}
inline void Lock::unlock() {
    win::LeaveCriticalSection(&section_);
}
#else
inline Lock::Lock() = default;
inline Lock::~Lock() = default;
inline void Lock::lock() {
    mutex_.lock();
}
inline void Lock::unlock() {
    mutex_.unlock();
}
#endif

}  // namespace platform
