/*
 * Starts a test's program in a forked child and follows it until it ends. Start resolves the file
 * and arguments through StartOnThisMachine and builds the environment and pointer vectors before
 * fork. The child, in BecomeProgram, only rearranges its session, descriptors, signals, limits and
 * user before execve. The parent keeps the pid: Running and Wait reap it without blocking, pumping
 * the terminal so its output keeps showing, and the destructor kills the program's whole process
 * group.
 */
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "emulation.h"

extern char** environ;

namespace marklaunch::native_tests {

namespace {

// This process's environment with the changes made in order: a later change of a name wins.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        all.emplace_back(*entry);
    }
    // An entry without '=' is its own name, so the change "TERM" matches the entry "TERM=xterm".
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& change : changes) {
        // Dropping every entry of that name first leaves at most one per name; changes {"A=1",
        // "A"} leave no A at all.
        std::erase_if(all,
                      [&](const std::string& entry) { return nameOf(entry) == nameOf(change); });
        if (change.find('=') != std::string::npos) {
            all.push_back(change);  // a NAME alone only takes the variable away
        }
    }
    return all;
}

// The pointers point into the strings' own buffers, so the texts must outlive this vector and must
// not change; the closing null is what execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls: the test program may hold locks of its
// own in other threads' memory.
[[noreturn]] void BecomeProgram(const StartSpec& spec, int nullDevice, char* file, char** argv,
                                char** envp) {
    ::setsid();
    const int terminal = spec.terminal ? spec.terminal->device() : -1;
    // After setsid the child leads a new session with no controlling terminal; TIOCSCTTY gives it
    // this one, and exit 120 tells the parent that it could not.
    if (terminal >= 0 && ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
        ::_exit(120);
    }
    const int fallback = terminal >= 0 ? terminal : nullDevice;
    const int streams[3] = {spec.input >= 0 ? spec.input : fallback,
                            spec.output >= 0 ? spec.output : fallback,
                            spec.error >= 0 ? spec.error : fallback};
    // dup2 onto a fresh number first, so one stream's source is never another's target.
    int copies[3];
    for (int i = 0; i < 3; ++i) {
        // F_DUPFD 10 puts each copy at 10 or above; if output came in as descriptor 0, a direct
        // dup2 onto 0 would otherwise overwrite it before it is copied to 1.
        copies[i] = ::fcntl(streams[i], F_DUPFD, 10);
    }
    // Once the copies stand as 0 to 2, close_range drops them and every other inherited
    // descriptor, so the program finds only its three streams.
    for (int i = 0; i < 3; ++i) {
        ::dup2(copies[i], i);
    }
    ::close_range(3, ~0U, 0);
    if (!spec.folder.empty() && ::chdir(spec.folder.c_str()) != 0) {
        ::_exit(121);
    }
    // As a shell starts a command: default signal handling but for the ignored, nothing blocked.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &standard, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int number : spec.ignored) {
        ::sigaction(number, &ignore, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A zero core limit keeps programs that a test ends by signal from leaving core files.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (spec.fileSizeLimit) {
        const rlimit fileSize{*spec.fileSizeLimit, *spec.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    // Supplementary groups and the group go first, since after setuid the process may no longer
    // change them; the user id is also used as the group id.
    if (spec.user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*spec.user) != 0 || ::setuid(*spec.user) != 0)) {
        ::_exit(122);
    }
    ::execve(file, argv, envp);
    ::_exit(127);
}

}  // namespace

Process Process::Start(const StartSpec& spec) {
    // With no file given, an empty argument list makes at() throw before anything is forked.
    ProgramStart start = StartOnThisMachine(spec.file.empty() ? spec.arguments.at(0) : spec.file,
                                            spec.arguments, spec.folder);
    std::vector<std::string> arguments = std::move(start.arguments);
    std::string file = std::move(start.file);
    std::vector<std::string> environment = Environment(spec.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    Fd nullDevice(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // Everything is built before fork, so the child only calls async-signal-safe functions.
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        BecomeProgram(spec, nullDevice.get(), file.data(), argv.data(), envp.data());
    }
    return Process(pid, spec.terminal);
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), terminal_(other.terminal_), status_(other.status_) {
    // A pid of -1 leaves the moved-from object's destructor nothing to do.
    other.pid_ = -1;
}

Process::~Process() {
    if (pid_ < 0) {
        return;
    }
    // The program's session is its own process group: this ends whatever it started too.
    ::kill(-pid_, SIGKILL);
    // Only an unreaped child gets a second kill and a blocking wait, so no zombie is left.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Process::Reap(int options) {
    // A cached status is returned without calling waitpid, since a pid can only be reaped once.
    if (status_) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, options) == pid_) {
        status_ = status;
    }
    return status_.has_value();
}

bool Process::Running() {
    if (terminal_) {
        terminal_->Pump();
    }
    return !Reap(WNOHANG);
}

std::optional<int> Process::Wait(std::chrono::milliseconds patience) {
    // Reap with WNOHANG is the condition handed to WaitUntil, and the terminal is pumped between
    // checks; the last pump takes output written just before the end.
    WaitUntil([&] { return Reap(WNOHANG); },
              [&] {
                  if (terminal_) {
                      terminal_->Pump();
                  }
              },
              patience);
    if (terminal_) {
        terminal_->Pump();
    }
    return status_;
}

void Process::Signal(int number) const {
    ::kill(pid_, number);
}

std::string DescribeStatus(std::optional<int> status) {
    if (!status) {
        return "still running";
    }
    // For example, exit(3) gives "exit 3", SIGTERM gives "signal 15", and any other status is
    // shown raw.
    if (WIFEXITED(*status)) {
        return "exit " + std::to_string(WEXITSTATUS(*status));
    }
    if (WIFSIGNALED(*status)) {
        return "signal " + std::to_string(WTERMSIG(*status));
    }
    return "status " + std::to_string(*status);
}

}  // namespace marklaunch::native_tests
