// The launcher's path on Linux: the name it was started under, so that a link or a copy under
// another name has a marker of its own, but only when that name leads to this very program.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "launcher/executable_path.h"
#include "launcher/program_path.h"
#include "platform/unique_fd.h"

namespace marklaunch {

namespace {

constexpr char kUnknownName[] = "Naam kon niet worden bepaald";
constexpr char kRunningProgram[] = "/proc/self/exe";
// What the shell searches when PATH is not set.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

std::string CurrentFolder() {
    std::array<char, PATH_MAX> buffer{};
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {};
    }
    return std::string(buffer.data());
}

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

// The absolute path of the name the launcher was started under (its argv[0], which the C library
// keeps); empty when it cannot be formed.
std::string InvokedPath() {
    const char* invoked = program_invocation_name;
    if (invoked == nullptr || *invoked == '\0') {
        return {};
    }
    const std::string_view name(invoked);
    const std::string path =
        name.find('/') != std::string_view::npos ? std::string(name) : SearchedPath(name);
    if (path.empty()) {
        return {};
    }
    if (path.front() == '/') {
        return AbsolutePath("/", path);
    }
    const std::string folder = CurrentFolder();
    return folder.empty() ? std::string{} : AbsolutePath(folder, path);
}

// The running program's file, looked at through a descriptor: a user-mode emulator (running an
// arm64 build on x86-64) answers stat("/proc/self/exe") with its own file, but opens the program
// it runs.
bool StatRunningProgram(struct stat& info) {
    const platform::UniqueFd program(::open(kRunningProgram, O_PATH | O_CLOEXEC));
    return program && ::fstat(program.get(), &info) == 0;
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

}  // namespace

std::string GetExecutablePath() {
    // argv[0] is whatever the starting program chose; it counts only when it leads to the running
    // program, so that no one can aim the marker at another file by starting the launcher under
    // a made-up name.
    struct stat running {};
    if (StatRunningProgram(running)) {
        const std::string invoked = InvokedPath();
        struct stat named {};
        if (!invoked.empty() && ::stat(invoked.c_str(), &named) == 0 &&
            IsSameFile(running, named)) {
            return invoked;
        }
    }
    std::string resolved = ResolvedPath();
    return resolved.empty() ? std::string(kUnknownName) : resolved;
}

}  // namespace marklaunch
