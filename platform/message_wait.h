// Waiting while the thread's messages are answered.
//
// CoInitialize makes the launcher's thread a single-threaded COM apartment, which owns a hidden
// window. A program that sends a message to every top-level window (a changed setting announced,
// a start through DDE) waits until each window's thread has handled it, so a thread that blocks
// without handling its messages holds such a program up for as long as it blocks. Every wait of
// the launcher goes through here.
#pragma once

#include "platform/windows_calls.h"

namespace platform {

// Handles every message waiting for the thread: sent messages are answered inside PeekMessageA,
// posted ones go to their window's procedure.
inline void DispatchWaitingMessages() {
    MSG message{};
    while (win::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        win::DispatchMessageA(&message);
    }
}

// Blocks without a time limit until the object is signalled, handling the thread's messages each
// time some arrive; no processor time is used while nothing happens. Returns what the last
// system wait returned: WAIT_OBJECT_0 when the object was signalled, WAIT_FAILED when the wait
// itself failed (taken as the end, never retried in a loop).
inline DWORD WaitAnsweringMessages(HANDLE object) {
    for (;;) {
        const DWORD woken =
            win::MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1) {
            return woken;
        }
        DispatchWaitingMessages();
    }
}

}  // namespace platform
