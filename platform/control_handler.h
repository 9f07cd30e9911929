// A console control handler routine, installed for the life of the object.
#pragma once

#include "platform/windows_calls.h"

namespace platform {

// Installs the routine in front of the process's other handlers, and removes it again. A routine
// is not handed on to child processes, unlike the ignore flag of SetConsoleCtrlHandler(NULL, TRUE).
class ScopedControlHandler {
public:
    explicit ScopedControlHandler(PHANDLER_ROUTINE routine)
        : routine_(win::SetConsoleCtrlHandler(routine, TRUE) ? routine : nullptr) {}
    ~ScopedControlHandler() {
        if (routine_ != nullptr) {
            win::SetConsoleCtrlHandler(routine_, FALSE);
        }
    }
    ScopedControlHandler(const ScopedControlHandler&) = delete;
    ScopedControlHandler& operator=(const ScopedControlHandler&) = delete;

private:
    PHANDLER_ROUTINE routine_;
};

}  // namespace platform
