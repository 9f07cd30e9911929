// Processes on Linux, through /proc: what a process was started as, when, by whom.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/unique_fd.h"
#include "services/files/program_path.h"
#include "services/process/process_list.h"

namespace marklaunch {

namespace {

// The kernel keeps this many bytes of a program's name (comm).
constexpr std::size_t kShortNameBytes = 15;
// What the shell searches when PATH is not set.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

// Lets UniqueDir close the directory on every return path, including early ones.
struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Example: id 42 and "stat" give "/proc/42/stat".
std::string ProcPath(ProcessId id, const char* entry) {
    return "/proc/" + std::to_string(id) + "/" + entry;
}

// A /proc file whole; empty with errno set when it cannot be read.
bool ReadProcFile(const std::string& path, std::string& bytes) {
    // Leaves errno from open or read in place for the caller. StartedAs uses it to tell a process
    // that is gone from one it may not read.
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return false;
    }
    // /proc files report no useful size, so they are read in chunks until read returns 0.
    std::array<char, 4096> chunk{};
    bytes.clear();
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

bool ReadLink(const std::string& path, std::string& target) {
    // readlink does not terminate its result. A result that fills the whole buffer may be cut
    // short, so it is refused.
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return false;
    }
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

struct StatFields {
    std::string comm;
    char state = '?';
    ProcessId parent = 0;
    WallMicroseconds started = 0;
};

// /proc/PID/stat: "PID (COMM) STATE PPID ..." with the start time as field 22. COMM may hold
// blanks and parentheses: it ends at the last ')'.
bool ReadStatFields(ProcessId id, StatFields& fields) {
    std::string text;
    if (!ReadProcFile(ProcPath(id, "stat"), text)) {
        return false;
    }
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    fields.comm = text.substr(open + 1, close - open - 1);
    // numbers[i] holds stat field i + 3, and index 0 is never written. So numbers[1] is the PPID
    // (field 4) and numbers[19] is the start time (field 22).
    std::array<unsigned long long, 20> numbers{};
    const char* rest = text.c_str() + close + 1;
    while (*rest == ' ') {
        ++rest;
    }
    // The state is the single character after the blanks that follow comm.
    fields.state = *rest++;
    for (std::size_t field = 1; field < numbers.size(); ++field) {
        char* end = nullptr;
        numbers[field] = std::strtoull(rest, &end, 10);
        if (end == rest) {
            return false;
        }
        rest = end;
    }
    // Queried once per process. Example: a start of 250 ticks at 100 ticks per second gives 250 *
    // 1,000,000 / 100 = 2,500,000 microseconds. A failed sysconf falls back to 100 ticks per
    // second.
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    fields.parent = static_cast<ProcessId>(numbers[1]);
    // Since boot, as the system keeps it: only compared with other start times, so no clock
    // that may be stepped (the wall clock) enters.
    fields.started =
        static_cast<WallMicroseconds>(numbers[19]) * 1'000'000 / (ticks > 0 ? ticks : 100);
    return true;
}

// 'X' is the state of a process being torn down.
bool IsAlive(const StatFields& fields) {
    // A zombie has ended; only its parent has not looked yet.
    return fields.state != 'Z' && fields.state != 'X';
}

ProcessInfo InfoOf(ProcessId id, const StatFields& fields) {
    return {id, fields.parent, fields.started, fields.comm};
}

std::string LastPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Comm is cut to 15 bytes, so comparisons use the same cut. Example: "/opt/averyverylongname"
// gives "averyverylongna".
std::string ShortName(std::string_view path) {
    return LastPart(path).substr(0, kShortNameBytes);
}

// Follows symlinks, so a link whose comm is its target's name still matches. Returns an empty
// string when the path does not resolve.
std::string Resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : std::string{};
}

// stat follows symlinks. Any one execute bit is enough, as in the search for a bare name.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The value of NAME in a NUL-separated environment block, or nothing.
std::optional<std::string> EnvironmentValue(const std::string& block, std::string_view name) {
    // The entry must continue with '=' right after the name, so "PATHX=..." never matches "PATH".
    // The first match wins.
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = std::min(block.find('\0', start), block.size());
        const std::string_view entry(block.data() + start, end - start);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

enum class Named { Path, Hidden, Nothing };

// The absolute name a process was started under, as the launcher forms its own. Hidden when the
// process's folder or environment may not be read by this user.
Named StartedAs(ProcessId id, std::string& path) {
    // cmdline is NUL-separated, so argv[0] runs up to the first NUL.
    std::string arguments;
    if (!ReadProcFile(ProcPath(id, "cmdline"), arguments)) {
        // A process that ended between being listed and being read gives ENOENT or ESRCH and is
        // not reported as hidden.
        return errno == ENOENT || errno == ESRCH ? Named::Nothing : Named::Hidden;
    }
    const std::string first = arguments.substr(0, arguments.find('\0'));
    // An empty argv[0] names no file, so the process cannot be matched.
    if (first.empty()) {
        return Named::Nothing;
    }
    if (first.front() == '/') {
        path = AbsolutePath("/", first);
        return Named::Path;
    }
    std::string folder;
    // The current folder is needed for both a relative name and the search along PATH.
    if (!ReadLink(ProcPath(id, "cwd"), folder)) {
        return Named::Hidden;
    }
    // A name that contains a slash is taken relative to the folder and is not searched for along
    // PATH.
    if (first.find('/') != std::string::npos) {
        path = AbsolutePath(folder, first);
        return Named::Path;
    }
    std::string environment;
    if (!ReadProcFile(ProcPath(id, "environ"), environment)) {
        return Named::Hidden;
    }
    // Used only when PATH is missing; a PATH set to an empty value is kept as it is.
    const std::string searchPath =
        EnvironmentValue(environment, "PATH").value_or(kDefaultSearchPath);
    // The first candidate, in SearchCandidates' order, that is an executable regular file wins.
    for (const std::string& candidate : SearchCandidates(searchPath, first)) {
        const std::string absolute = AbsolutePath(folder, candidate);
        if (IsExecutableFile(absolute)) {
            path = absolute;
            return Named::Path;
        }
    }
    return Named::Nothing;
}

// The process's program file is the program's, where this user may see it: a process that merely
// calls itself by the path (its argv[0] is anyone's to choose) is not the program.
bool RunsFile(ProcessId id, const struct stat& program) {
    // The exe link leads to the file the process actually runs.
    struct stat running {};
    if (::stat(ProcPath(id, "exe").c_str(), &running) != 0) {
        // When the link may not be read, the name alone decides, so the process counts as running
        // the program. Any other failure, such as the process having ended, counts as not running
        // it.
        return errno == EACCES || errno == EPERM;
    }
    return running.st_dev == program.st_dev && running.st_ino == program.st_ino;
}

// /proc mounted with hidepid: other users' processes are not all shown to this one.
bool ProcHidesOthers() {
    // Root sees every process, whatever hidepid says.
    if (::geteuid() == 0) {
        return false;
    }
    std::string mounts;
    // When the mounts cannot be read, the code assumes some processes are hidden.
    if (!ReadProcFile("/proc/self/mountinfo", mounts)) {
        return true;
    }
    // The last /proc mount is the one in use: a later one covers any earlier.
    bool hides = false;
    std::size_t start = 0;
    while (start < mounts.size()) {
        const std::size_t end = std::min(mounts.find('\n', start), mounts.size());
        const std::string_view line(mounts.data() + start, end - start);
        // Matches a line whose mount point is /proc and whose filesystem type, after the " - "
        // separator, is proc.
        if (line.find(" /proc ") != std::string_view::npos &&
            line.find(" - proc ") != std::string_view::npos) {
            // hidepid=1, 2, noaccess, invisible or ptraceable: only 0 and off show everything.
            const std::size_t option = line.find("hidepid=");
            // A /proc mount with no hidepid option shows everything, the same as 0.
            const std::string_view value =
                option == std::string_view::npos ? "0" : line.substr(option + 8);
            hides = !(value.starts_with("0") || value.starts_with("off"));
        }
        start = end + 1;
    }
    return hides;
}

template <typename Visit>
void ForEachProcess(Visit&& visit) {
    // Only names that are all digits and greater than 0 are process ids, so entries such as "self"
    // are skipped. If /proc cannot be opened, nothing is visited.
    const UniqueDir folder(::opendir("/proc"));
    if (!folder) {
        return;
    }
    while (const struct dirent* entry = ::readdir(folder.get())) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0) {
            visit(static_cast<ProcessId>(id));
        }
    }
}

// Each thread's children file lists the children that thread started. The lists of all the
// process's threads are joined.
std::vector<ProcessId> ChildIds(ProcessId parent) {
    std::vector<ProcessId> children;
    const UniqueDir tasks(::opendir(ProcPath(parent, "task").c_str()));
    if (!tasks) {
        return children;
    }
    bool listed = false;
    while (const struct dirent* task = ::readdir(tasks.get())) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::string list;
        if (!ReadProcFile(ProcPath(parent, "task/") + task->d_name + "/children", list)) {
            continue;
        }
        listed = true;
        const char* rest = list.c_str();
        // The ids are separated by blanks; the loop stops at the first spot where no number can be
        // read.
        for (char* end = nullptr;; rest = end) {
            const unsigned long id = std::strtoul(rest, &end, 10);
            if (end == rest) {
                break;
            }
            children.push_back(static_cast<ProcessId>(id));
        }
    }
    // Taken only when no thread's list could be read. Every process's stat is then scanned for
    // this parent.
    if (!listed) {
        // A kernel without the children lists: every process's parent, instead.
        ForEachProcess([&](ProcessId id) {
            StatFields fields;
            if (ReadStatFields(id, fields) && fields.parent == parent) {
                children.push_back(id);
            }
        });
    }
    return children;
}

}  // namespace

// Comm acts as a cheap first filter. Only processes that pass it have their cmdline, folder and
// environment read, and then their program file compared.
ProgramProcesses FindProgramProcesses(const std::string& programPath) {
    ProgramProcesses processes;
    struct stat program {};
    // When the program file cannot be stat'ed, only the started-as path is compared.
    const bool programKnown = ::stat(programPath.c_str(), &program) == 0;
    const std::string shortName = ShortName(programPath);
    const std::string resolved = Resolved(programPath);
    // Lets a process started through a symlink match by the comm of the file the link leads to.
    const std::string resolvedShortName = resolved.empty() ? shortName : ShortName(resolved);
    ForEachProcess([&](ProcessId id) {
        StatFields fields;
        if (!ReadStatFields(id, fields) || !IsAlive(fields) ||
            (fields.comm != shortName && fields.comm != resolvedShortName)) {
            return;
        }
        std::string startedAs;
        switch (StartedAs(id, startedAs)) {
            case Named::Hidden:
                processes.complete = false;
                return;
            case Named::Nothing:
                return;
            case Named::Path:
                break;
        }
        // The started-as path must equal programPath byte for byte. The file identity check then
        // rules out a process that merely chose that argv[0].
        if (startedAs == programPath && (!programKnown || RunsFile(id, program))) {
            processes.found.push_back(InfoOf(id, fields));
        }
    });
    // Hidden processes never reach the visitor, so they can only be accounted for here.
    if (ProcHidesOthers()) {
        processes.complete = false;
    }
    return processes;
}

// Both stat calls follow links, so the device and inode compared are those of the real files.
ProgramCheck CheckProgram(ProcessId id, const std::string& programPath) {
    struct stat program {};
    struct stat running {};
    if (::stat(programPath.c_str(), &program) != 0 ||
        ::stat(ProcPath(id, "exe").c_str(), &running) != 0) {
        return ProgramCheck::CannotTell;
    }
    return running.st_dev == program.st_dev && running.st_ino == program.st_ino
               ? ProgramCheck::Runs
               : ProgramCheck::Other;
}

ProgramCheck CheckMappedProgram(ProcessId id, const std::string& programPath) {
    struct stat program {};
    std::string maps;
    if (::stat(programPath.c_str(), &program) != 0 || !ReadProcFile(ProcPath(id, "maps"), maps)) {
        return ProgramCheck::CannotTell;
    }
    // "start-end perms offset major:minor inode path", the numbers of the device in hexadecimal.
    // An emulator maps the program it runs for reading only: it translates the code itself.
    char wanted[64];
    // Example: device 8:1 and inode 1234 give "08:01 1234 ". The trailing blank keeps inode 1234
    // from matching 12345.
    std::snprintf(wanted, sizeof wanted, "%02x:%02x %llu ", ::major(program.st_dev),
                  ::minor(program.st_dev), static_cast<unsigned long long>(program.st_ino));
    std::size_t start = 0;
    while (start < maps.size()) {
        const std::size_t end = std::min(maps.find('\n', start), maps.size());
        const std::string_view line(maps.data() + start, end - start);
        if (line.find(wanted) != std::string_view::npos) {
            return ProgramCheck::Runs;
        }
        start = end + 1;
    }
    return ProgramCheck::Other;
}

ProgramProcesses FindLockedDescriptorHolders(std::uint64_t device, std::uint64_t inode,
                                             std::uint64_t offset) {
    ProgramProcesses holders;
    char wanted[64];
    // Matches the lock's "MAJ:MIN:INODE START " text, for example "08:01:1234 0 " for a lock that
    // begins at byte 0.
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu %llu ", ::major(device), ::minor(device),
                  static_cast<unsigned long long>(inode), static_cast<unsigned long long>(offset));
    bool listed = false;
    ForEachProcess([&](ProcessId id) {
        // If no process is visited at all (for example, /proc cannot be opened), the result is
        // marked not complete.
        listed = true;
        const UniqueDir descriptors(::opendir(ProcPath(id, "fd").c_str()));
        if (!descriptors) {
            // Gone meanwhile, or not this user's to look at.
            if (errno != ENOENT) {
                holders.complete = false;
            }
            return;
        }
        bool holds = false;
        while (const struct dirent* entry = ::readdir(descriptors.get())) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            struct stat file {};
            // stat on the fd link follows it to the open file. Descriptors of other files are
            // skipped before their fdinfo is read.
            if (::stat((ProcPath(id, "fd/") + entry->d_name).c_str(), &file) != 0 ||
                file.st_dev != device || file.st_ino != inode) {
                continue;
            }
            std::string details;
            if (ReadProcFile(ProcPath(id, "fdinfo/") + entry->d_name, details) &&
                details.find(wanted) != std::string::npos) {
                holds = true;
            }
        }
        StatFields fields;
        // A process found to hold the lock is still left out when its stat cannot be read or it is
        // a zombie.
        if (holds && ReadStatFields(id, fields) && IsAlive(fields)) {
            holders.found.push_back(InfoOf(id, fields));
        }
    });
    if (!listed || ProcHidesOthers()) {
        holders.complete = false;
    }
    return holders;
}

std::optional<ProcessInfo> DescribeProcess(ProcessId id) {
    StatFields fields;
    if (!ReadStatFields(id, fields) || !IsAlive(fields)) {
        return std::nullopt;
    }
    return InfoOf(id, fields);
}

// A child found through the children lists is checked against its stat again. It must still name
// this parent and have started no earlier than it; the >= lets a later child with an equal start
// time replace the earlier one.
std::optional<ProcessInfo> FindChild(const ProcessInfo& parent) {
    std::optional<ProcessInfo> newest;
    for (const ProcessId id : ChildIds(parent.id)) {
        StatFields fields;
        if (!ReadStatFields(id, fields) || !IsAlive(fields) || fields.parent != parent.id ||
            fields.started < parent.started) {
            continue;
        }
        if (!newest || fields.started >= newest->started) {
            newest = InfoOf(id, fields);
        }
    }
    return newest;
}

ProcessSnapshot ProcessSnapshot::Take() {
    ProcessSnapshot snapshot;
    // Reads each process's stat once. Later queries use these values and do not look again.
    ForEachProcess([&](ProcessId id) {
        StatFields fields;
        if (ReadStatFields(id, fields) && IsAlive(fields)) {
            snapshot.processes_.push_back(InfoOf(id, fields));
        }
    });
    // Worked out once, at the moment the snapshot is taken.
    snapshot.hidesOthers_ = ProcHidesOthers();
    return snapshot;
}

// The returned reference stays valid after later inserts, because std::unordered_map never moves
// its elements.
const ProcessSnapshot::Examined& ProcessSnapshot::Examine(const ProcessInfo& process) const {
    const auto known = examined_.find(process.id);
    if (known != examined_.end()) {
        return known->second;
    }
    Examined examined;
    switch (StartedAs(process.id, examined.path)) {
        case Named::Path:
            examined.result = Examined::Result::Path;
            break;
        case Named::Hidden:
            examined.result = Examined::Result::Hidden;
            break;
        case Named::Nothing:
            examined.result = Examined::Result::Nothing;
            break;
    }
    // Records the start time seen in the snapshot next to the examination result.
    examined.started = process.started;
    return examined_.emplace(process.id, std::move(examined)).first->second;
}

// Follows the same steps as FindProgramProcesses, using the snapshot's comm and cached StartedAs
// results. The RunsFile check still reads /proc live.
ProgramProcesses ProcessSnapshot::FindProgram(const std::string& programPath) const {
    ProgramProcesses found;
    struct stat program {};
    const bool programKnown = ::stat(programPath.c_str(), &program) == 0;
    const std::string shortName = ShortName(programPath);
    const std::string resolved = Resolved(programPath);
    const std::string resolvedShortName = resolved.empty() ? shortName : ShortName(resolved);
    for (const ProcessInfo& process : processes_) {
        if (process.name != shortName && process.name != resolvedShortName) {
            continue;
        }
        const Examined& examined = Examine(process);
        if (examined.result == Examined::Result::Hidden) {
            found.complete = false;
        } else if (examined.result == Examined::Result::Path && examined.path == programPath &&
                   (!programKnown || RunsFile(process.id, program))) {
            found.found.push_back(process);
        }
    }
    if (hidesOthers_) {
        found.complete = false;
    }
    return found;
}

std::optional<ProcessInfo> ProcessSnapshot::Describe(ProcessId id) const {
    for (const ProcessInfo& process : processes_) {
        if (process.id == id) {
            return process;
        }
    }
    return std::nullopt;
}

// Uses the snapshot's parent ids rather than the children lists. On equal start times, the later
// entry wins.
std::optional<ProcessInfo> ProcessSnapshot::FindChild(const ProcessInfo& parent) const {
    std::optional<ProcessInfo> newest;
    for (const ProcessInfo& process : processes_) {
        if (process.parent == parent.id && process.started >= parent.started &&
            (!newest || process.started >= newest->started)) {
            newest = process;
        }
    }
    return newest;
}

WaitEnd WaitForAnyEnd(const std::vector<ProcessInfo>& processes,
                      std::optional<std::chrono::milliseconds> limit) {
    // The pidfds are kept open in `handles` until return, so the descriptors in `watched` remain
    // valid during poll.
    std::vector<platform::UniqueFd> handles;
    std::vector<struct pollfd> watched;
    for (const ProcessInfo& process : processes) {
        platform::UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, process.id, 0)));
        if (!handle) {
            // ESRCH means the process has already ended.
            return errno == ESRCH ? WaitEnd::Ended : WaitEnd::CannotWait;
        }
        // The id may name another process by now: only the one seen counts. One that this user
        // may not look at (hidepid) is waited for by its id alone.
        const std::optional<ProcessInfo> now = DescribeProcess(process.id);
        // A start time of 0 means the start is not known, so no comparison is made.
        if (now && process.started != 0 && now->started != process.started) {
            return WaitEnd::Ended;
        }
        watched.push_back({handle.get(), POLLIN, 0});
        handles.push_back(std::move(handle));
    }
    // An empty list of processes gives nothing to wait on.
    if (watched.empty()) {
        return WaitEnd::CannotWait;
    }
    // The limit counts from here, so a poll that is interrupted and retried waits only for the
    // time left.
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        int timeout = -1;
        if (limit) {
            const auto left = *limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started);
            // Example: with a 500 ms limit and 200 ms gone, poll gets 300. Negative values are
            // clamped to 0, and values past INT_MAX are clamped to INT_MAX.
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                0, std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        }
        // A pidfd becomes readable when its process ends.
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready > 0) {
            return WaitEnd::Ended;
        }
        if (ready == 0) {
            return WaitEnd::TimedOut;
        }
        if (errno != EINTR) {
            return WaitEnd::CannotWait;
        }
    }
}

WallMicroseconds WallClockNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: 2 seconds and 500,000 nanoseconds give 2,000,500 microseconds.
    return static_cast<WallMicroseconds>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace marklaunch
