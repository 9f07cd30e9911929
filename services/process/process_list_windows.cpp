// Processes on Windows: a snapshot of the process list (there since XP), each candidate opened to
// read its image path and creation time.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/long_path.h"
#include "services/files/path_prefix.h"
#include "services/process/process_list.h"

namespace marklaunch {

namespace {

// Vista and later: enough to read a process's image path and times, granted to other users'
// processes too. XP knows only the full query right, which needs reading its memory as well.
constexpr DWORD kQueryLimitedInformation = 0x1000;
constexpr DWORD kPathBufferSize = 1024;
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;

using QueryFullProcessImageNameCall = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);

using UniqueSnapshot = platform::UniqueFile;  // INVALID_HANDLE_VALUE when it failed

WallMicroseconds Microseconds(const FILETIME& time) {
    const std::int64_t steps = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (steps - kUnixEpochInFileTime) / 10;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows compares file names without case; for the letters of other code pages the bytes must
// match exactly here, which at worst misses a launcher (and then says unknown or stale, never
// running for a process that is not one).
bool SameName(std::string_view one, std::string_view other) {
    return one.size() == other.size() &&
           std::equal(one.begin(), one.end(), other.begin(),
                      [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
}

std::string_view LastPart(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string LongForm(const std::string& path) {
    return WithoutNamespacePrefix(LongPathWithoutLoss(path).value_or(path));
}

platform::UniqueKernelHandle OpenToQuery(ProcessId id, DWORD extra = 0) {
    platform::UniqueKernelHandle process(
        win::OpenProcess(kQueryLimitedInformation | extra, FALSE, id));
    if (!process) {
        process.reset(
            win::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | extra, FALSE, id));
    }
    return process;
}

bool CreationTime(HANDLE process, WallMicroseconds& started) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!win::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return false;
    }
    started = Microseconds(created);
    return true;
}

// The image path: QueryFullProcessImageNameA where the system has it (Vista and later), else the
// first module of the process, its exe, from a module snapshot.
bool ImagePath(HANDLE process, ProcessId id, std::string& path) {
    HMODULE kernel = win::GetModuleHandleA("kernel32.dll");
    const auto query = reinterpret_cast<QueryFullProcessImageNameCall>(
        reinterpret_cast<void (*)()>(win::GetProcAddress(kernel, "QueryFullProcessImageNameA")));
    if (query != nullptr) {
        std::string buffer(kPathBufferSize, '\0');
        DWORD length = static_cast<DWORD>(buffer.size());
        if (query(process, 0, buffer.data(), &length) && length > 0) {
            path.assign(buffer.data(), length);
            return true;
        }
    }
    const UniqueSnapshot modules(win::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id));
    MODULEENTRY32 module{};
    module.dwSize = sizeof module;
    if (!modules || !win::Module32First(modules.get(), &module)) {
        return false;
    }
    path = module.szExePath;
    return true;
}

// The process list, as one snapshot.
std::vector<PROCESSENTRY32> TakeSnapshot() {
    std::vector<PROCESSENTRY32> entries;
    const UniqueSnapshot snapshot(win::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return entries;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = win::Process32First(snapshot.get(), &entry); more;
         more = win::Process32Next(snapshot.get(), &entry)) {
        entries.push_back(entry);
    }
    return entries;
}

// The last snapshot that FindProgramProcesses took, and when. A snapshot costs about as much as
// the rest of a status query (under Wine, with a hundred processes, more than starting the
// program): the child of a launcher just found is looked for in the same list.
struct RecentSnapshot {
    std::vector<PROCESSENTRY32> entries;
    ULONGLONG taken = 0;
};
constexpr ULONGLONG kRecentEnough = 10'000'000;  // one second, in 100-nanosecond steps

RecentSnapshot& Recent() {
    static RecentSnapshot recent;
    return recent;
}

ULONGLONG Now() {
    FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

const std::vector<PROCESSENTRY32>& FreshSnapshot() {
    Recent().entries = TakeSnapshot();
    Recent().taken = Now();
    return Recent().entries;
}

const std::vector<PROCESSENTRY32>& RecentOrFreshSnapshot() {
    const ULONGLONG now = Now();
    if (Recent().taken != 0 && now >= Recent().taken && now - Recent().taken < kRecentEnough) {
        return Recent().entries;
    }
    return FreshSnapshot();
}

}  // namespace

ProgramProcesses FindProgramProcesses(const std::string& programPath) {
    ProgramProcesses processes;
    const std::string program = LongForm(programPath);
    const std::string_view programName = LastPart(program);
    const ProcessId self = static_cast<ProcessId>(win::GetCurrentProcessId());
    for (const PROCESSENTRY32& entry : FreshSnapshot()) {
        if (entry.th32ProcessID == self || !SameName(LastPart(entry.szExeFile), programName)) {
            continue;
        }
        const platform::UniqueKernelHandle process = OpenToQuery(entry.th32ProcessID);
        std::string image;
        WallMicroseconds started = 0;
        if (!process || !ImagePath(process.get(), entry.th32ProcessID, image) ||
            !CreationTime(process.get(), started)) {
            processes.complete = false;
            continue;
        }
        if (SameName(LongForm(image), program)) {
            processes.found.push_back(
                {entry.th32ProcessID, entry.th32ParentProcessID, started, entry.szExeFile});
        }
    }
    return processes;
}

std::optional<ProcessInfo> DescribeProcess(ProcessId id) {
    for (const PROCESSENTRY32& entry : TakeSnapshot()) {
        if (entry.th32ProcessID != id) {
            continue;
        }
        const platform::UniqueKernelHandle process = OpenToQuery(id);
        WallMicroseconds started = 0;
        if (process && CreationTime(process.get(), started)) {
            return ProcessInfo{id, entry.th32ParentProcessID, started, entry.szExeFile};
        }
    }
    return std::nullopt;
}

std::optional<ProcessInfo> FindChild(const ProcessInfo& parent) {
    std::optional<ProcessInfo> newest;
    for (const PROCESSENTRY32& entry : RecentOrFreshSnapshot()) {
        if (entry.th32ParentProcessID != parent.id || entry.th32ProcessID == parent.id) {
            continue;
        }
        // The parent id stays in the list after the parent has ended, and ids are reused: only a
        // process created after the launcher can be its child.
        const platform::UniqueKernelHandle process = OpenToQuery(entry.th32ProcessID);
        WallMicroseconds started = 0;
        if (!process || !CreationTime(process.get(), started) || started < parent.started) {
            continue;
        }
        if (!newest || started >= newest->started) {
            newest = ProcessInfo{entry.th32ProcessID, parent.id, started, entry.szExeFile};
        }
    }
    return newest;
}

ProcessSnapshot ProcessSnapshot::Take() {
    ProcessSnapshot snapshot;
    const ProcessId self = static_cast<ProcessId>(win::GetCurrentProcessId());
    for (const PROCESSENTRY32& entry : TakeSnapshot()) {
        if (entry.th32ProcessID != self) {
            snapshot.processes_.push_back(
                {entry.th32ProcessID, entry.th32ParentProcessID, 0, entry.szExeFile});
        }
    }
    return snapshot;
}

const ProcessSnapshot::Examined& ProcessSnapshot::Examine(const ProcessInfo& process) const {
    const auto known = examined_.find(process.id);
    if (known != examined_.end()) {
        return known->second;
    }
    Examined examined;
    const platform::UniqueKernelHandle handle = OpenToQuery(process.id);
    std::string image;
    if (!handle || !CreationTime(handle.get(), examined.started)) {
        examined.result = Examined::Result::Hidden;
    } else if (ImagePath(handle.get(), process.id, image)) {
        examined.result = Examined::Result::Path;
        examined.path = LongForm(image);
    } else {
        examined.result = Examined::Result::Hidden;
    }
    return examined_.emplace(process.id, std::move(examined)).first->second;
}

ProgramProcesses ProcessSnapshot::FindProgram(const std::string& programPath) const {
    ProgramProcesses found;
    const std::string program = LongForm(programPath);
    const std::string_view programName = LastPart(program);
    for (const ProcessInfo& process : processes_) {
        if (!SameName(LastPart(process.name), programName)) {
            continue;
        }
        const Examined& examined = Examine(process);
        if (examined.result == Examined::Result::Hidden) {
            found.complete = false;
        } else if (SameName(examined.path, program)) {
            found.found.push_back({process.id, process.parent, examined.started, process.name});
        }
    }
    return found;
}

std::optional<ProcessInfo> ProcessSnapshot::Describe(ProcessId id) const {
    for (const ProcessInfo& process : processes_) {
        if (process.id == id) {
            const Examined& examined = Examine(process);
            if (examined.result == Examined::Result::Hidden && examined.started == 0) {
                return std::nullopt;
            }
            return ProcessInfo{id, process.parent, examined.started, process.name};
        }
    }
    return std::nullopt;
}

std::optional<ProcessInfo> ProcessSnapshot::FindChild(const ProcessInfo& parent) const {
    std::optional<ProcessInfo> newest;
    for (const ProcessInfo& process : processes_) {
        if (process.parent != parent.id || process.id == parent.id) {
            continue;
        }
        // The parent id stays in the list after the parent has ended, and ids are reused: only a
        // process created after the launcher can be its child.
        const Examined& examined = Examine(process);
        if (examined.started == 0 || examined.started < parent.started) {
            continue;
        }
        if (!newest || examined.started >= newest->started) {
            newest = ProcessInfo{process.id, parent.id, examined.started, process.name};
        }
    }
    return newest;
}

WaitEnd WaitForAnyEnd(const std::vector<ProcessInfo>& processes,
                      std::optional<std::chrono::milliseconds> limit) {
    std::vector<platform::UniqueKernelHandle> owners;
    std::vector<HANDLE> handles;
    for (const ProcessInfo& process : processes) {
        platform::UniqueKernelHandle handle = OpenToQuery(process.id, SYNCHRONIZE);
        WallMicroseconds started = 0;
        if (!handle) {
            return WaitEnd::CannotWait;
        }
        // The id may name another process by now: only the one seen counts.
        if (!CreationTime(handle.get(), started) || started != process.started) {
            return WaitEnd::Ended;
        }
        handles.push_back(handle.get());
        owners.push_back(std::move(handle));
    }
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
        return WaitEnd::CannotWait;
    }
    // INFINITE is one less than the largest count: a longer limit waits in steps.
    const DWORD timeout =
        limit ? static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
                    std::max<std::chrono::milliseconds::rep>(limit->count(), 0), INFINITE - 1))
              : INFINITE;
    const DWORD result = win::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                     handles.data(), FALSE, timeout);
    if (result == WAIT_TIMEOUT) {
        return WaitEnd::TimedOut;
    }
    return result < WAIT_OBJECT_0 + handles.size() ? WaitEnd::Ended : WaitEnd::CannotWait;
}

WallMicroseconds WallClockNow() {
    FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    return Microseconds(now);
}

}  // namespace marklaunch
