// Signals held back (blocked) for a scope, and the previous mask put back at its end (Linux). A
// signal that comes meanwhile stays pending and is delivered once the mask is restored.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <span>

namespace platform {

class SignalsHeld {
public:
    explicit SignalsHeld(std::initializer_list<int> signalNumbers)
        : SignalsHeld(std::span<const int>(signalNumbers.begin(), signalNumbers.size())) {}
    explicit SignalsHeld(std::span<const int> signalNumbers) {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : signalNumbers) {
            sigaddset(&held, signalNumber);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace platform
