// Starting the application on Linux: the command tail is split back into the launcher's own
// arguments (the Windows rules both ways), and the program is found and started as execvp does,
// without a shell, in the launcher's terminal, folder, environment and process group.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "services/console/console_output.h"
#include "services/files/errno_codes.h"
#include "services/files/error_state.h"
#include "services/files/guarded_call.h"
#include "services/process/argument_rules.h"
#include "services/process/run_and_wait.h"

extern char** environ;

namespace marklaunch {

namespace {

constexpr std::uint32_t kFileNotFound = 2;
// The exit codes of a shell for a command it cannot run.
constexpr int kNotRunnable = 126;
constexpr int kNotFound = 127;

// While the child runs, Ctrl+C and Ctrl+\ are the child's to answer: the launcher ignores them
// (as a shell's system() does) and then deletes the marker as after any other end. Those
// that reached the launcher as the launcher's own are put back after the wait.
class InterruptsIgnored {
public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &previousInterrupt_);
        ::sigaction(SIGQUIT, &ignore, &previousQuit_);
    }
    ~InterruptsIgnored() {
        ::sigaction(SIGINT, &previousInterrupt_, nullptr);
        ::sigaction(SIGQUIT, &previousQuit_, nullptr);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

    // The signals the child gets back with their default effect: those that the launcher itself
    // did not find ignored when it started, so that a program started in the background with
    // interrupts ignored passes that on as a shell would.
    sigset_t ChildDefaults() const {
        sigset_t defaults;
        sigemptyset(&defaults);
        if (previousInterrupt_.sa_handler != SIG_IGN) {
            sigaddset(&defaults, SIGINT);
        }
        if (previousQuit_.sa_handler != SIG_IGN) {
            sigaddset(&defaults, SIGQUIT);
        }
        return defaults;
    }

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousQuit_ {};
};

// The start attributes: default dispositions where due and an empty signal mask.
class SpawnAttributes {
public:
    explicit SpawnAttributes(const sigset_t& defaults) {
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// posix_spawnp reports failure by its result, not in errno.
std::uint8_t NumberOfSpawnError(int errorValue) {
    return MapSystemError(SystemCodeFromErrno(errorValue));
}

// One blocking wait, taken up again when a signal breaks into it; its outcome is not looked at,
// a failed wait counts as the end.
void WaitForEnd(pid_t child) {
    GuardedCall([child] {
        int status = 0;
        pid_t ended = 0;
        do {
            ended = ::waitpid(child, &status, 0);
        } while (ended < 0 && errno == EINTR);
        return ended;
    });
}

std::uint32_t StartAndWait(std::vector<std::string>& arguments, bool waitForEnd) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    InterruptsIgnored interrupts;
    SpawnAttributes attributes(interrupts.ChildDefaults());
    pid_t child = 0;
    auto started = GuardedCall(::posix_spawnp, &child, argv[0], nullptr, attributes.get(),
                               argv.data(), environ);
    if (started.result != 0) {
        // Without a word the user could not tell a mistyped name from a program that ended at once.
        PrintDiagnostic(arguments.front(), std::strerror(started.result));
        RaiseError(NumberOfSpawnError(started.result));
        return 0;
    }
    if (waitForEnd) {
        WaitForEnd(child);
    }
    return static_cast<std::uint32_t>(child);
}

}  // namespace

int ExitCodeOfStart(std::uint8_t recorded) {
    if (recorded == 0) {
        return 0;
    }
    return recorded == MapSystemError(kFileNotFound) ? kNotFound : kNotRunnable;
}

std::uint32_t RunAndWait(std::string_view command, std::uint16_t options) {
    const bool waitForEnd = (options & kWaitForEnd) != 0;
    try {
        std::vector<std::string> arguments = SplitArguments(command);
        if (arguments.empty()) {
            // Nothing to start, which Windows reports as a file that is not there.
            RaiseError(MapSystemError(kFileNotFound));
            return 0;
        }
        return StartAndWait(arguments, waitForEnd);
    } catch (const std::bad_alloc&) {
        RaiseError(kOutOfMemory);
        return 0;
    }
}

}  // namespace marklaunch
