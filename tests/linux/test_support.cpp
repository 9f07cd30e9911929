/*
 * Helpers for the native tests: owning file descriptors, a temporary folder removed with its
 * contents, file helpers on raw system calls, a polling wait, Windows command-line quoting,
 * start-time texts and the paths of the binaries under test. The reading helpers give an empty or
 * zero result for a missing path, while those that create or write throw std::runtime_error. The
 * binary paths pass through ForEveryUser, which, for a program that other users cannot reach,
 * returns a copy in a temporary folder kept while the process runs.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace marklaunch::native_tests {

namespace fs = std::filesystem;

// The self-move check matters: Reset would otherwise close the descriptor it is taking.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        Reset(other.Release());
    }
    return *this;
}

// The caller owns the returned descriptor; this Fd then closes nothing.
int Fd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// The descriptor held before is closed first.
void Fd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

// An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the Xs in place, so pattern then
// holds the made path.
TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ml-e2e-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder in " + pattern);
    }
    path_ = pattern;
    // Tests that run the launcher as another user need to reach into the folder.
    ::chmod(path_.c_str(), 0755);
}

// Errors are ignored throughout, so the destructor never throws. Linked folders are skipped so
// that chmod, which follows links, never touches a folder outside.
TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may leave a folder without write permission behind; give it back first.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    ::chmod(path_.c_str(), 0755);
    fs::remove_all(path_, ignored);
}

// A path that cannot be opened reads as empty, the same as an empty file; a read error ends the
// loop with what was read so far.
std::string ReadFileBytes(const std::string& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (!file) {
        return bytes;
    }
    char chunk[65536];
    for (ssize_t got; (got = ::read(file.get(), chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// fchmod sets the mode exactly, as open applies it only to a new file and through the umask.
void WriteFileBytes(const std::string& path, const std::string& bytes, mode_t mode) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    if (::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("short write to " + path);
    }
    ::fchmod(file.get(), mode);
}

// Truncates an existing file; the 0644 passes through the umask.
Fd OutputFile(const std::string& path) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) {
        throw std::runtime_error("cannot create " + path);
    }
    return file;
}

// lstat, so a link counts as existing even when it leads nowhere.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// chmod after mkdir because mkdir's mode passes through the umask, which would drop bits such as
// 01777's.
void MakeFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot make the folder " + path);
    }
}

void CopyFile(const std::string& from, const std::string& to, mode_t mode) {
    WriteFileBytes(to, ReadFileBytes(from), mode);
}

// Keeps the permission, setuid, setgid and sticky bits of the path itself; a missing path also
// gives 0.
mode_t FileMode(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the access and the modification time alike; flags 0 follows a link.
void WriteOldFile(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    const timespec longAgo[2] = {{978307200, 0}, {978307200, 0}};  // 1 January 2001, UTC
    if (::utimensat(AT_FDCWD, path.c_str(), longAgo, 0) != 0) {
        throw std::runtime_error("cannot set the times of " + path);
    }
}

// Size, modification time to the nanosecond and contents in one string, so two calls differ when
// any changed; stat follows links.
std::string FileState(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "missing";
    }
    return std::to_string(info.st_size) + " bytes, modified at " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ": " +
           ReadFileBytes(path);
}

// lstat, so a link gives its own count, not its target's.
nlink_t LinkCount(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_nlink : 0;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Folders and files alike, relative to folder and sorted, so the result compares directly with a
// literal list; linked folders are not entered.
std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        names.push_back(fs::relative(it->path(), folder, ignored).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs step before each check, so there is at least one check even with zero patience; with 100ms
// patience and a 5ms sleep there are about twenty passes.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
               std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (step) {
            step();
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

namespace {

std::string WindowsQuoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes only escape when a quote follows them.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // The closing quote follows the last backslashes, so they are doubled too.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

// Arguments are joined by single spaces, each quoted only as needed.
std::string WindowsCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += WindowsQuoted(arguments[i]);
    }
    return line;
}

std::string LocalStartText(std::time_t moment) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%m-%d-%Y = %H:%M:%S", &local);
    return text;
}

// One text per second from before to after inclusive; before later than after gives none.
std::vector<std::string> PossibleStartTexts(std::time_t before, std::time_t after) {
    std::vector<std::string> texts;
    for (std::time_t moment = before; moment <= after; ++moment) {
        texts.push_back(LocalStartText(moment));
    }
    return texts;
}

namespace {

// Whether any user may run the program: it and every folder above it may be passed by others.
bool RunnableByAll(const fs::path& program) {
    // Climbs to the root, whose parent is itself, so the root is never checked; stat follows
    // links.
    for (fs::path path = program; path != path.parent_path(); path = path.parent_path()) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    return true;
}

// The program itself, or where others cannot run it, a copy that they can (made once per name).
std::string ForEveryUser(const std::string& program) {
    if (RunnableByAll(program)) {
        return program;
    }
    // Static, so copies outlive each test and go when the process ends; the exists check makes
    // later calls reuse a copy.
    static const TempFolder copies;
    const std::string copy = copies / fs::path(program).filename().string();
    if (!fs::exists(copy)) {
        CopyFile(program, copy, 0755);
    }
    return copy;
}

}  // namespace

// $MARKLAUNCH_UNDER_TEST runs the tests against another build of the launcher.
std::string MarklaunchBinary() {
    // An empty variable counts as unset.
    const char* other = std::getenv("MARKLAUNCH_UNDER_TEST");
    return ForEveryUser(other && *other ? other : MARKLAUNCH_BINARY);
}
std::string ProbeBinary() {
    return ForEveryUser(MARKLAUNCH_PROBE_BINARY);
}
std::string StatusBinary() {
    const char* other = std::getenv("MARKLAUNCH_STATUS_UNDER_TEST");
    return ForEveryUser(other && *other ? other : MARKLAUNCH_STATUS_BINARY);
}

}  // namespace marklaunch::native_tests
