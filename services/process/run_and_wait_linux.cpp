// Starting the application on Linux: the command tail is split back into the launcher's own
// arguments (the Windows rules both ways), and the program is found and started as execvp does,
// without a shell, in the launcher's terminal, folder, environment and process group.
//
// How the run ends is passed on to the launcher's caller, as the usual launchers and the shells
// pass it on: the application's exit status (also when it answered a passed-on signal and exited
// by itself), 128 + N for an application killed by signal N; and once the marker is dealt with,
// the launcher ends by the signal that ended the run: one that came while no application ran, the
// first termination signal passed on to an application that a signal then killed, or the
// interrupt that killed it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/signals_held.h"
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
// Nothing was started, for a reason of the launcher's own: the code that env, nice and timeout
// end with for their own failures, below the two of the shells.
constexpr int kLauncherFailed = 125;
// An application killed by signal N: 128 + N, as the shells report it.
constexpr int kKilledBase = 128;

// The signals that end a launcher from outside: while no application runs, each of them ends the
// run (nothing is started, or the launcher ends once the marker is settled); while one runs,
// SIGTERM and SIGHUP are passed on to it and Ctrl+C and Ctrl+\\ are its own.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// What the signal handler reads and writes: plain globals. The child is 0 except while it runs
// and has not been collected, so that a signal is never sent to a process id that the system may
// already have given to another process.
volatile sig_atomic_t g_child = 0;
// The first ending signal that came while no application ran (before its start, or after its
// end), or 0: the launcher ends by it once the marker is settled.
volatile sig_atomic_t g_endedBy = 0;
// The first SIGTERM or SIGHUP passed on to the application, or 0: the launcher ends by it when the
// application died by a signal; an application that exited by itself gives its own status.
volatile sig_atomic_t g_passedOn = 0;
// Found before the handler is installed: whether the launcher leads its session, and whether it
// had a controlling terminal.
volatile sig_atomic_t g_leadsSession = 0;
volatile sig_atomic_t g_hadTerminal = 0;

// The signals that the launcher took over from its caller's dispositions (those it did not find
// ignored): the application gets them back at their default.
sigset_t g_taken;

// How the child ended (a wait status), once it was collected.
std::optional<int> g_childStatus;
// The interrupt (SIGINT, SIGQUIT) that ended the child, unless the launcher found it ignored.
int g_childInterrupt = 0;

bool IsTermination(int signalNumber) {
    return signalNumber == SIGTERM || signalNumber == SIGHUP;
}

// Whether the launcher has a controlling terminal now. open and close are async-signal-safe.
bool HasTerminal() {
    const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0) {
        return false;
    }
    ::close(terminal);
    return true;
}

// Whether the application has had this signal itself, from the same cause, so that passing it on
// would make it two. The application runs in the launcher's session and process group without
// leading either. A SIGHUP reaches a process in these ways:
// - its terminal hangs up (the window closed, the line dropped): the kernel tells the session's
//   leader alone. When the launcher leads the session (started as the terminal's own program),
//   the application hears nothing of it, and the launcher passes it on.
// - the session's leader ends, or the process group is orphaned while a member is stopped: the
//   kernel (SI_KERNEL) sends it to the whole group, the application included.
// - the leading shell got the hangup and passes it on with kill to each of its jobs' groups, the
//   application's included: by then the terminal has hung up, and the launcher, which had one at
//   the start, has none.
// - someone sends it with kill while the terminal is still there, or to a launcher that never had
//   one (cron, a service), as with any SIGTERM: the launcher cannot tell a signal sent to its own
//   process from one sent to its group, and passes it on. An application that a sender signalled
//   as a group may then get it twice, as a program that timeout runs gets it twice from timeout
//   itself; one that it never reached would otherwise keep running, and the marker with it.
bool ApplicationHadItToo(int signalNumber, int code) {
    if (signalNumber != SIGHUP || g_leadsSession) {
        return false;
    }
    return code == SI_KERNEL || (g_hadTerminal && !HasTerminal());
}

extern "C" void NoteEnding(int signalNumber, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const pid_t child = g_child;
    if (child <= 0) {
        if (g_endedBy == 0) {
            g_endedBy = signalNumber;
        }
    } else if (IsTermination(signalNumber)) {
        if (g_passedOn == 0) {
            g_passedOn = signalNumber;
        }
        if (!ApplicationHadItToo(signalNumber, info->si_code)) {
            ::kill(child, signalNumber);
        }
    }
    // SIGINT and SIGQUIT while the application runs: it had them too, from the same keys, and
    // decides; how it ended tells the launcher (InterruptToEndBy).
    errno = savedErrno;
}

// The interrupt that ended the child, when the launcher is to end by it too: the shells' rule, so
// that a loop or script around the launcher stops at the user's Ctrl+C as it would around the
// application. Not one that the launcher found ignored: its caller asked for that.
int InterruptToEndBy(int status) {
    if (!WIFSIGNALED(status)) {
        return 0;
    }
    const int signalNumber = WTERMSIG(status);
    if ((signalNumber == SIGINT || signalNumber == SIGQUIT) &&
        sigismember(&g_taken, signalNumber) == 1) {
        return signalNumber;
    }
    return 0;
}

// A launcher started with SIGCHLD ignored would have its child collected by the system, and its
// exit status with it: for the run the launcher takes SIGCHLD's default, which the child then
// inherits too.
class ChildStatusKept {
public:
    ChildStatusKept() {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGCHLD, &standard, &previous_);
    }
    ~ChildStatusKept() { ::sigaction(SIGCHLD, &previous_, nullptr); }
    ChildStatusKept(const ChildStatusKept&) = delete;
    ChildStatusKept& operator=(const ChildStatusKept&) = delete;

private:
    struct sigaction previous_ {};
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

// One blocking wait for the child's end, taken up again when a signal breaks into it. The child is
// not collected by it (WNOWAIT): until it is, its process id stays its own, so a signal passed on
// meanwhile reaches the child or its remains and nobody else. Then it is collected, for its status;
// a failed wait counts as the end, with no status.
std::optional<int> WaitForEnd(pid_t child) {
    GuardedCall([child] {
        siginfo_t ended{};
        int waited = 0;
        do {
            waited = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT);
        } while (waited < 0 && errno == EINTR);
        return waited;
    });
    g_child = 0;
    int status = 0;
    pid_t collected = 0;
    do {
        collected = ::waitpid(child, &status, 0);
    } while (collected < 0 && errno == EINTR);
    return collected == child ? std::optional<int>(status) : std::nullopt;
}

std::uint32_t StartAndWait(std::vector<std::string>& arguments, bool waitForEnd) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    ChildStatusKept childStatus;
    SpawnAttributes attributes(g_taken);
    pid_t child = 0;
    {
        // The ending signals held back from just before the start until the child is known, so
        // that one that comes meanwhile is taken as during the run, as soon as there is a child to
        // pass it to.
        const platform::SignalsHeld held(kEndingSignals);
        if (g_endedBy != 0) {
            return 0;  // told to end before anything was started: nothing is
        }
        auto started = GuardedCall(::posix_spawnp, &child, argv[0], nullptr, attributes.get(),
                                   argv.data(), environ);
        if (started.result != 0) {
            // Without a word the user could not tell a mistyped name from a program that ended at
            // once.
            PrintDiagnostic(arguments.front(), std::strerror(started.result));
            RaiseError(NumberOfSpawnError(started.result));
            return 0;
        }
        if (waitForEnd) {
            g_child = child;
        }
    }
    if (waitForEnd) {
        g_childStatus = WaitForEnd(child);
        g_childInterrupt = g_childStatus ? InterruptToEndBy(*g_childStatus) : 0;
    }
    return static_cast<std::uint32_t>(child);
}

// Ends the launcher by the signal, with its default effect, as if it had never been caught.
void EndBySignal(int signalNumber) {
    // SIGQUIT's default effect writes a core file; the launcher has not failed, and its memory
    // would tell nothing.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signalNumber, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
}

}  // namespace

void TakeTerminationSignals() {
    g_leadsSession = ::getsid(0) == ::getpid();
    g_hadTerminal = HasTerminal();
    sigemptyset(&g_taken);
    struct sigaction note {};
    note.sa_sigaction = NoteEnding;
    note.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&note.sa_mask);
    for (const int signalNumber : kEndingSignals) {
        sigaddset(&note.sa_mask, signalNumber);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // An ignored signal is set ignored once more, so that the program inherits it ignored also
    // where the launcher runs under a user-mode emulator, which keeps a disposition found at its
    // start in its own tables until the program sets one.
    auto take = [&ignore](int signalNumber, const struct sigaction& taken) {
        struct sigaction found {};
        ::sigaction(signalNumber, nullptr, &found);
        if (found.sa_handler != SIG_IGN) {
            ::sigaction(signalNumber, &taken, nullptr);
            sigaddset(&g_taken, signalNumber);
        } else {
            ::sigaction(signalNumber, &ignore, nullptr);
        }
    };
    for (const int signalNumber : kEndingSignals) {
        take(signalNumber, note);
    }
    // A closed pipe or terminal on standard error or output fails the launcher's write instead of
    // ending it, with the marker still there.
    take(SIGPIPE, ignore);
}

int ExitCodeOfStart(std::uint8_t recorded) {
    if (recorded != 0) {
        return recorded == MapSystemError(kFileNotFound) ? kNotFound : kNotRunnable;
    }
    if (!g_childStatus) {
        return 0;
    }
    if (WIFSIGNALED(*g_childStatus)) {
        return kKilledBase + WTERMSIG(*g_childStatus);
    }
    return WEXITSTATUS(*g_childStatus);
}

int ExitCodeWithoutStart() {
    return kLauncherFailed;
}

void EndAsTheRunEnded() {
    // The first signal that counts wins: one passed on counts only when the application died by a
    // signal, since one that exited by itself has told its caller how it ended.
    const bool childKilled = g_childStatus && WIFSIGNALED(*g_childStatus);
    int signalNumber = g_childInterrupt;
    if (g_passedOn != 0 && childKilled) {
        signalNumber = g_passedOn;
    } else if (g_endedBy != 0) {
        signalNumber = g_endedBy;
    }
    if (signalNumber != 0) {
        EndBySignal(signalNumber);
    }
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
