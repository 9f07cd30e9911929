// The launcher's path on Linux: the name it was started under, so that a link or a copy under
// another name has a marker of its own, but only when that name leads to this very program.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "launcher/executable_path.h"
#include "platform/unique_fd.h"
#include "services/files/program_path.h"

namespace marklaunch {

namespace {

constexpr char kRunningProgram[] = "/proc/self/exe";
// What the shell searches when PATH is not set.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file a name without a slash was found as, searched as a shell does; empty when none.
std::string SearchedPath(std::string_view name) {
    const char* searchPath = std::getenv("PATH");
    for (const std::string& candidate :
         SearchCandidates(searchPath != nullptr ? searchPath : kDefaultSearchPath, name)) {
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

// A name made absolute, or why it could not be.
struct AbsoluteName {
    std::string path;  // empty when there is no name to go by
    bool fits = true;  // false: the current folder is longer than the system can tell
};

// `name` made absolute against the current folder. A current folder deeper than the system's
// path limit cannot be told (getcwd fails), and then neither can the name.
AbsoluteName MadeAbsolute(const std::string& name) {
    if (name.front() == '/') {
        return {AbsolutePath("/", name)};
    }
    std::array<char, PATH_MAX> buffer{};
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {{}, errno != ENAMETOOLONG && errno != ERANGE};
    }
    return {AbsolutePath(buffer.data(), name)};
}

// The absolute path of the name the launcher was started under (its argv[0], which the C library
// keeps); an empty path when there is none to go by.
AbsoluteName InvokedPath() {
    const char* invoked = program_invocation_name;
    if (invoked == nullptr || *invoked == '\0') {
        return {};
    }
    const std::string_view name(invoked);
    const std::string path =
        name.find('/') != std::string_view::npos ? std::string(name) : SearchedPath(name);
    return path.empty() ? AbsoluteName{} : MadeAbsolute(path);
}

// The running program's file, looked at through a descriptor: a user-mode emulator (running an
// arm64 build on x86-64) answers stat("/proc/self/exe") with its own file, but opens the program
// it runs. O_PATH needs no read permission: an execute-only binary (mode 0711) is seen too.
// Returns 0, or the errno of the failure (ENOENT: there is no /proc).
int StatRunningProgram(struct stat& info) {
    const platform::UniqueFd program(::open(kRunningProgram, O_PATH | O_CLOEXEC));
    if (!program) {
        return errno;
    }
    return ::fstat(program.get(), &info) == 0 ? 0 : errno;
}

bool IsSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The program file itself, with every link resolved; empty when the system does not say.
std::string ResolvedPath() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(kRunningProgram, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Without /proc (a chroot, a small container), the path that the starting program handed to
// execve, which the kernel passes in the auxiliary vector whatever argv[0] says: the running
// program's file, and the name to use when argv[0] does not lead to it. False when the system
// does not give it or it leads nowhere.
bool ExecutedName(struct stat& info, std::string& absolute) {
    const char* executed = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (executed == nullptr || *executed == '\0' || ::stat(executed, &info) != 0) {
        return false;
    }
    const AbsoluteName name = MadeAbsolute(executed);
    absolute = name.path;
    return name.fits && !absolute.empty();
}

}  // namespace

std::string GetExecutablePath() {
    const AbsoluteName invoked = InvokedPath();
    if (!invoked.fits) {
        return {};  // too deep to name: the marker is not made rather than put elsewhere
    }
    // argv[0] is whatever the starting program chose; it counts only when it leads to the running
    // program, so that no one can aim the marker at another file by starting the launcher under
    // a made-up name. Otherwise the running program's own file names the marker.
    struct stat running {};
    std::string fallback;
    bool seen = false;
    const int unseen = StatRunningProgram(running);
    if (unseen == 0) {
        seen = true;
        fallback = ResolvedPath();
    } else if (unseen == ENOENT) {
        seen = ExecutedName(running, fallback);
    } else {
        fallback = ResolvedPath();
    }
    if (!invoked.path.empty()) {
        struct stat named {};
        if (::stat(invoked.path.c_str(), &named) != 0) {
            // Longer than any path the system opens: the marker's open fails for that reason,
            // and no file elsewhere stands in for it.
            if (errno == ENAMETOOLONG) {
                return invoked.path;
            }
        } else if (seen && IsSameFile(running, named)) {
            return invoked.path;
        }
    }
    return fallback;
}

}  // namespace marklaunch
