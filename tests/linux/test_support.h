// What the native end-to-end tests share: owned descriptors and folders, files, waits, and the
// Windows quoting rules written out once more, on their own, to check the launcher's against.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace marklaunch::native_tests {

using namespace std::chrono_literals;

// Every wait of the tests ends after this long at the latest; generous, since the Windows suite
// or anything else may load the machine at the same time: a limit is only ever reached by a fault.
inline constexpr std::chrono::milliseconds kPatience = 60s;
// How long strace holds a system call to widen a race's window ("delay_enter=" or "delay_exit=",
// in microseconds): long enough that a test on a busy machine acts inside it.
inline constexpr char kRaceWindow[] = "6000000";

// An open file descriptor, closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// A new empty file, open for writing: for a program's output stream.
Fd OutputFile(const std::string& path);
bool Exists(const std::string& path);  // without following a symbolic link
void MakeFolder(const std::string& path, mode_t mode = 0755);
void CopyFile(const std::string& from, const std::string& to, mode_t mode = 0755);
mode_t FileMode(const std::string& path);
// A file with these bytes, last modified long ago, so that any write would show in its time.
void WriteOldFile(const std::string& path, const std::string& bytes);
// What a file that must be left alone keeps: its size, modification time and bytes, as text.
std::string FileState(const std::string& path);
// The file's number of hard links, without following a symbolic link; 0 when it is missing.
nlink_t LinkCount(const std::string& path);
bool IsSymbolicLink(const std::string& path);
// The names in a folder and its subfolders, relative to it, sorted.
std::vector<std::string> ListTree(const std::string& folder);

// Calls `step` and then tests `done` every few milliseconds until it holds or `patience` is over.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
               std::chrono::milliseconds patience = kPatience);

// The command as one would type it on Windows: each argument quoted when it is empty or holds a
// blank, a tab or a double quote, joined by one blank.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);

// "MM-DD-YYYY = HH:MM:SS" for a moment, in local time.
std::string LocalStartText(std::time_t moment);

// The marker's second line may name any second from `before` to `after`.
std::vector<std::string> PossibleStartTexts(std::time_t before, std::time_t after);

// The launcher and the helper child, as built beside the tests. Some tests run them as another
// user: where the build lies under a folder closed to other users (a clone in /root), each is a
// copy in a folder of the test process's own that every user can reach.
std::string MarklaunchBinary();
std::string ProbeBinary();
// marklaunch-status, as built beside the launcher under test.
std::string StatusBinary();

}  // namespace marklaunch::native_tests
