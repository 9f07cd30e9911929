// A child program for the tests: it carries out the steps named by its arguments, in order, so a
// test can see what a started program sees and do what a program may do:
//
//   argv FILE           writes its whole argument vector to FILE, each argument ended by a NUL;
//                       the arguments after FILE are payload
//   copy FROM TO        copies a file (the marker, as the running program finds it)
//   state FILE          writes its folder, $MARKLAUNCH_PROBE, process ids, signal handling,
//                       open descriptors and terminal to FILE
//   stat FILE TO        writes FILE's mode and owner to TO
//   ready FILE          writes its process id to FILE, to say it is running
//   await FILE          waits until FILE exists (a test says "go on")
//   print TEXT          writes TEXT to standard output, without a line end
//   delete FILE         removes a file
//   chmod MODE FILE     changes a file's mode (octal)
//   mkdir FOLDER        makes a folder
//   symlink TARGET NAME makes a symbolic link
//   sleep MS            sleeps
//   catch               counts SIGHUP, SIGINT, SIGQUIT and SIGTERM from now on instead of ending
//   caught FILE MS      waits until it has counted one of them, then MS more, and writes the names
//                       of those counted, in the order they came, to FILE, each marked when its
//                       parent sent it ("HUP TERM<parent")
//   count N FILE        waits until it has counted N of them, then writes their names to FILE as
//                       caught does
//   raise NUMBER        ends by that signal, with its default effect
//   exit CODE           ends with that exit code
//   fexec FILE ARGS...  becomes FILE, run through a descriptor (fexecve), with ARGS as its whole
//                       argument vector: the kernel then names it /dev/fd/N
// Unknown steps and failed steps end it with 2 and 3.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kCaughtSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
// The signals counted, in the order they came, and whether the parent sent each.
volatile sig_atomic_t g_caught[64];
volatile sig_atomic_t g_fromParent[64];
volatile sig_atomic_t g_caughtCount = 0;
volatile sig_atomic_t g_parent = 0;

extern "C" void Count(int number, siginfo_t* info, void*) {
    if (g_caughtCount < static_cast<sig_atomic_t>(std::size(g_caught))) {
        g_caught[g_caughtCount] = number;
        g_fromParent[g_caughtCount] = info->si_code == SI_USER && info->si_pid == g_parent;
        g_caughtCount = g_caughtCount + 1;
    }
}

void Catch() {
    g_parent = ::getppid();
    struct sigaction count {};
    count.sa_sigaction = Count;
    count.sa_flags = SA_SIGINFO;
    sigemptyset(&count.sa_mask);
    for (const int number : kCaughtSignals) {
        ::sigaction(number, &count, nullptr);
    }
}

std::string CaughtNames() {
    std::string names;
    for (sig_atomic_t i = 0; i < g_caughtCount; ++i) {
        names += std::string(names.empty() ? "" : " ") + ::sigabbrev_np(g_caught[i]) +
                 (g_fromParent[i] ? "<parent" : "");
    }
    return names;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    const int file = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        return false;
    }
    const bool ok = ::write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(file);
    // Renamed into place, so a test never reads half a file.
    return ok && ::rename(part.c_str(), path.c_str()) == 0;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    char chunk[65536];
    for (ssize_t got; (got = ::read(file, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, std::size_t(got));
    }
    ::close(file);
    return true;
}

std::string Disposition(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_DFL   ? "default"
           : current.sa_handler == SIG_IGN ? "ignored"
                                           : "handled";
}

std::string OpenDescriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) {
        return "?";
    }
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
            list += std::string(list.empty() ? "" : ",") + entry->d_name;
        }
    }
    ::closedir(folder);
    return list;
}

std::string State() {
    char folder[4096] = {};
    const char* variable = std::getenv("MARKLAUNCH_PROBE");
    sigset_t blocked;
    ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
    bool anyBlocked = false;
    for (int number = 1; number < NSIG; ++number) {
        anyBlocked = anyBlocked || ::sigismember(&blocked, number) == 1;
    }
    const char* terminal = ::ttyname(1);
    std::string state;
    state += std::string("folder=") + (::getcwd(folder, sizeof folder) ? folder : "?") + "\n";
    state += std::string("variable=") + (variable ? variable : "") + "\n";
    state += "pid=" + std::to_string(::getpid()) + "\n";
    state += "parent=" + std::to_string(::getppid()) + "\n";
    state += "group=" + std::to_string(::getpgrp()) + "\n";
    state += "session=" + std::to_string(::getsid(0)) + "\n";
    state += "sigint=" + Disposition(SIGINT) + "\n";
    state += "sigquit=" + Disposition(SIGQUIT) + "\n";
    state += "sigpipe=" + Disposition(SIGPIPE) + "\n";
    state += std::string("blocked=") + (anyBlocked ? "some" : "none") + "\n";
    state += "descriptors=" + OpenDescriptors() + "\n";
    state += std::string("terminal=") + (terminal ? terminal : "") + "\n";
    state += "foreground=" + std::to_string(::tcgetpgrp(1)) + "\n";
    return state;
}

bool Await(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        if (::access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    for (std::size_t i = 0; i < args.size();) {
        const std::string& verb = args[i];
        bool ok = true;
        if (verb == "argv") {
            std::string all;
            for (int n = 0; n < argc; ++n) {
                all += std::string(argv[n]) + '\0';
            }
            return WriteBytes(arg(i + 1), all) ? 0 : 3;
        } else if (verb == "copy") {
            std::string bytes;
            ok = ReadBytes(arg(i + 1), bytes) && WriteBytes(arg(i + 2), bytes);
            i += 3;
        } else if (verb == "state") {
            ok = WriteBytes(arg(i + 1), State());
            i += 2;
        } else if (verb == "stat") {
            struct stat info {};
            ok = ::lstat(arg(i + 1).c_str(), &info) == 0 &&
                 WriteBytes(arg(i + 2), std::to_string(info.st_mode & 07777) + " " +
                                            std::to_string(info.st_uid));
            i += 3;
        } else if (verb == "ready") {
            ok = WriteBytes(arg(i + 1), std::to_string(::getpid()));
            i += 2;
        } else if (verb == "await") {
            ok = Await(arg(i + 1));
            i += 2;
        } else if (verb == "print") {
            const std::string text = arg(i + 1);
            ok = ::write(1, text.data(), text.size()) == ssize_t(text.size());
            i += 2;
        } else if (verb == "delete") {
            ok = ::unlink(arg(i + 1).c_str()) == 0;
            i += 2;
        } else if (verb == "chmod") {
            ok = ::chmod(arg(i + 2).c_str(), mode_t(std::strtol(arg(i + 1).c_str(), nullptr, 8))) ==
                 0;
            i += 3;
        } else if (verb == "mkdir") {
            ok = ::mkdir(arg(i + 1).c_str(), 0755) == 0;
            i += 2;
        } else if (verb == "symlink") {
            ok = ::symlink(arg(i + 1).c_str(), arg(i + 2).c_str()) == 0;
            i += 3;
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg(i + 1).c_str())));
            i += 2;
        } else if (verb == "catch") {
            Catch();
            i += 1;
        } else if (verb == "caught") {
            // Running, not sleeping: a signal is then taken the moment it comes, before one that
            // another process sends in answer to the same cause could merge with it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (g_caughtCount == 0 && std::chrono::steady_clock::now() < deadline) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg(i + 2).c_str())));
            ok = WriteBytes(arg(i + 1), CaughtNames());
            i += 3;
        } else if (verb == "count") {
            const sig_atomic_t wanted = std::atoi(arg(i + 1).c_str());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (g_caughtCount < wanted && std::chrono::steady_clock::now() < deadline) {
            }
            ok = g_caughtCount >= wanted && WriteBytes(arg(i + 2), CaughtNames());
            i += 3;
        } else if (verb == "raise") {
            const int number = std::atoi(arg(i + 1).c_str());
            std::signal(number, SIG_DFL);
            ::raise(number);
            return 4;
        } else if (verb == "exit") {
            return std::atoi(arg(i + 1).c_str());
        } else if (verb == "fexec") {
            const int file = ::open(arg(i + 1).c_str(), O_RDONLY | O_CLOEXEC);
            std::vector<char*> vector;
            for (int n = static_cast<int>(i) + 3; n < argc; ++n) {
                vector.push_back(argv[n]);
            }
            vector.push_back(nullptr);
            ::fexecve(file, vector.data(), environ);
            return 3;
        } else {
            return 2;
        }
        if (!ok) {
            return 3;
        }
    }
    return 0;
}
