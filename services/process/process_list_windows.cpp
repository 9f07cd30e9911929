// Processes on Windows: a snapshot of the process list (there since XP), each candidate opened to
// read its image path and creation time.
#include <algorithm>
#include <map>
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

using QueryFullProcessImageNameCall = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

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

platform::UniqueKernelHandle OpenToQueryOnly(ProcessId id, DWORD extra) {
    platform::UniqueKernelHandle process(
        win::OpenProcess(kQueryLimitedInformation | extra, FALSE, id));
    if (!process) {
        process.reset(
            win::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | extra, FALSE, id));
    }
    return process;
}

// With the right to wait for it where the system grants it, so that an ended process can be told.
platform::UniqueKernelHandle OpenToQuery(ProcessId id, DWORD extra = 0) {
    platform::UniqueKernelHandle process = OpenToQueryOnly(id, extra | SYNCHRONIZE);
    return process ? std::move(process) : OpenToQueryOnly(id, extra);
}

// On Windows a process that has ended may stay in the list while anyone holds a handle to it.
// (Wine drops it from the list at once, so no test here can show this.)
bool HasEnded(HANDLE process) {
    return win::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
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

// A path the system gives in wide text, in bytes that name the same file: its long form, or its
// short form where the long one has characters that the ANSI code page lacks.
std::optional<std::string> PathInBytes(const std::wstring& path) {
    if (std::optional<std::string> longForm = LongPathWithoutLoss(path)) {
        return longForm;
    }
    if (std::optional<std::string> shortForm = ShortPathWithoutLoss(path)) {
        return shortForm;
    }
    return NarrowPathWithoutLoss(path);
}

// The image path: QueryFullProcessImageNameW where the system has it (Vista and later), whose
// answer is not the best-fit bytes of a name outside the code page; else the first module of the
// process, its exe, from a module snapshot.
bool ImagePath(HANDLE process, ProcessId id, std::string& path) {
    HMODULE kernel = win::GetModuleHandleA("kernel32.dll");
    const auto query = reinterpret_cast<QueryFullProcessImageNameCall>(
        reinterpret_cast<void (*)()>(win::GetProcAddress(kernel, "QueryFullProcessImageNameW")));
    if (query != nullptr) {
        std::wstring buffer(kPathBufferSize, L'\0');
        DWORD length = static_cast<DWORD>(buffer.size());
        if (query(process, 0, buffer.data(), &length) && length > 0) {
            buffer.resize(length);
            if (const std::optional<std::string> bytes = PathInBytes(buffer)) {
                path = *bytes;
                return true;
            }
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

// Which file or folder: the volume's serial number and the index on it, the same through every
// spelling of its path (8.3 names, "\\?\", another drive letter, subst, a mapped drive).
struct FileKey {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator==(const FileKey&) const = default;
};

// FILE_FLAG_BACKUP_SEMANTICS opens a folder too; without the backup privilege it grants nothing
// more.
std::optional<FileKey> FileKeyOf(const std::string& path) {
    const platform::UniqueFile file(win::CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !win::GetFileInformationByHandle(file.get(), &info)) {
        return std::nullopt;
    }
    return FileKey{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The folder of a path ("C:\\" for a file at the root).
std::string FolderOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos) {
        return {};
    }
    const bool root = separator > 0 && path[separator - 1] == ':';
    return std::string(path.substr(0, root ? separator + 1 : separator));
}

// The program that processes are compared with. A launcher names its marker after its folder
// and its own name: the one of this program is a process whose image lies in the same folder (by
// the folder's identity) under the program's name, long or short (unique in a folder). A second
// name of the same file elsewhere (a hard link) or under another name starts a launcher of
// another marker, and an exe renamed away and replaced while its launcher runs leaves that
// launcher the one of this marker. Where the folders' identity cannot be had, the long paths
// are compared without case.
struct Program {
    std::optional<FileKey> folder;
    std::string longPath;
    std::string longName;
    std::string shortName;
};

Program ProgramAt(const std::string& path) {
    Program program;
    program.folder = FileKeyOf(FolderOf(path));
    program.longPath = LongForm(path);
    program.longName = LastPart(program.longPath);
    const std::optional<std::string> shortPath = ShortPathWithoutLoss(path);
    program.shortName = shortPath ? std::string(LastPart(*shortPath)) : program.longName;
    // In a folder whose long name has no bytes in the code page, the path has only its short
    // form: the file's own long name is the folder listing's.
    WIN32_FIND_DATAA found{};
    const platform::UniqueFind listing(win::FindFirstFileA(path.c_str(), &found));
    if (listing && SameName(program.longName, program.shortName)) {
        program.longName = found.cFileName;
    }
    return program;
}

bool IsNamed(std::string_view name, const Program& program) {
    return SameName(name, program.longName) || SameName(name, program.shortName);
}

// The folders of the processes' images: many processes share one.
class FolderKeys {
public:
    const std::optional<FileKey>& Of(const std::string& folder) {
        const auto known = keys_.find(folder);
        if (known != keys_.end()) {
            return known->second;
        }
        return keys_.emplace(folder, FileKeyOf(folder)).first->second;
    }

private:
    std::map<std::string, std::optional<FileKey>> keys_;
};

bool IsImageOf(const std::string& image, const Program& program, FolderKeys& keys) {
    const std::optional<FileKey>& folder = keys.Of(FolderOf(image));
    if (folder && program.folder) {
        return *folder == *program.folder && IsNamed(LastPart(image), program);
    }
    return SameName(LongForm(image), program.longPath);
}

// Windows 8 and later start a console host for a console program that gets a console of its own,
// as its child; it is not the program's application.
bool IsConsoleHost(std::string_view name) {
    return SameName(LastPart(name), "conhost.exe");
}

// The newest process in the list started by `parent` and created after it.
std::optional<ProcessInfo> ChildIn(const std::vector<PROCESSENTRY32>& entries,
                                   const ProcessInfo& parent) {
    std::optional<ProcessInfo> newest;
    for (const PROCESSENTRY32& entry : entries) {
        if (entry.th32ParentProcessID != parent.id || entry.th32ProcessID == parent.id ||
            IsConsoleHost(entry.szExeFile)) {
            continue;
        }
        // The parent id stays in the list after the parent has ended, and ids are reused: only a
        // process created after the launcher can be its child.
        const platform::UniqueKernelHandle process = OpenToQuery(entry.th32ProcessID);
        WallMicroseconds started = 0;
        if (!process || HasEnded(process.get()) || !CreationTime(process.get(), started) ||
            started < parent.started) {
            continue;
        }
        if (!newest || started >= newest->started) {
            newest = ProcessInfo{entry.th32ProcessID, parent.id, started, entry.szExeFile};
        }
    }
    return newest;
}

// The program file's name that the command names, as a process's image shows it.
std::string ProgramFileName(std::string_view programName) {
    std::string name(LastPart(programName));
    if (name.find('.') == std::string::npos) {
        name += ".exe";
    }
    return name;
}

// Whether the image file has that name, long or short.
bool NamedSo(const std::string& image, std::string_view fileName) {
    if (SameName(LastPart(LongForm(image)), fileName)) {
        return true;
    }
    const std::optional<std::string> shortPath = ShortPathWithoutLoss(image);
    return shortPath && SameName(LastPart(*shortPath), fileName);
}

// Whether the process that started `entry` still runs: a process of that id created before it.
// The list keeps the id of a parent that has ended, and the id may be another process's by now.
bool ParentLives(const std::vector<PROCESSENTRY32>& entries, const PROCESSENTRY32& entry,
                 WallMicroseconds started) {
    for (const PROCESSENTRY32& other : entries) {
        if (other.th32ProcessID != entry.th32ParentProcessID ||
            other.th32ProcessID == entry.th32ProcessID) {
            continue;
        }
        const platform::UniqueKernelHandle parent = OpenToQuery(other.th32ProcessID);
        WallMicroseconds parentStarted = 0;
        // A parent that cannot be looked at is taken to live: this process is then no orphan.
        if (!parent || !CreationTime(parent.get(), parentStarted)) {
            return true;
        }
        return !HasEnded(parent.get()) && parentStarted <= started;
    }
    return false;
}

}  // namespace

ProgramProcesses FindProgramProcesses(const std::string& programPath) {
    ProgramProcesses processes;
    const Program program = ProgramAt(programPath);
    FolderKeys keys;
    const ProcessId self = static_cast<ProcessId>(win::GetCurrentProcessId());
    const std::vector<PROCESSENTRY32>& entries = FreshSnapshot();
    for (const PROCESSENTRY32& entry : entries) {
        // The list shows the name that a process's image was started under, long or short: a
        // process listed under another name is the launcher of another marker, if any.
        if (entry.th32ProcessID == self || !IsNamed(LastPart(entry.szExeFile), program)) {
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
        if (!HasEnded(process.get()) && IsImageOf(image, program, keys)) {
            processes.found.push_back(
                {entry.th32ProcessID, entry.th32ParentProcessID, started, entry.szExeFile});
        }
    }
    for (const ProcessInfo& found : processes.found) {
        processes.children.push_back(ChildIn(entries, found));
    }
    processes.childrenListed = true;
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
    return ChildIn(RecentOrFreshSnapshot(), parent);
}

std::optional<ProcessInfo> FindOrphan(const std::string& programName, WallMicroseconds notBefore) {
    const std::string fileName = ProgramFileName(programName);
    const ProcessId self = static_cast<ProcessId>(win::GetCurrentProcessId());
    const std::vector<PROCESSENTRY32>& entries = RecentOrFreshSnapshot();
    std::optional<ProcessInfo> oldest;
    // A command that names its program by an 8.3 name may start a process listed under its long
    // name: then every process is looked at.
    const bool shortName = fileName.find('~') != std::string::npos;
    for (const PROCESSENTRY32& entry : entries) {
        if (entry.th32ProcessID == self ||
            (!shortName && !SameName(LastPart(entry.szExeFile), fileName))) {
            continue;
        }
        const platform::UniqueKernelHandle process = OpenToQuery(entry.th32ProcessID);
        std::string image;
        WallMicroseconds started = 0;
        if (!process || HasEnded(process.get()) || !CreationTime(process.get(), started) ||
            started < notBefore || !ImagePath(process.get(), entry.th32ProcessID, image) ||
            !NamedSo(image, fileName) || ParentLives(entries, entry, started)) {
            continue;
        }
        if (!oldest || started < oldest->started) {
            oldest = ProcessInfo{entry.th32ProcessID, entry.th32ParentProcessID, started,
                                 std::string(LastPart(LongForm(image)))};
        }
    }
    return oldest;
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
    } else if (HasEnded(handle.get())) {
        examined.result = Examined::Result::Nothing;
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
    const Program program = ProgramAt(programPath);
    FolderKeys keys;
    for (const ProcessInfo& process : processes_) {
        if (!IsNamed(LastPart(process.name), program)) {
            continue;
        }
        const Examined& examined = Examine(process);
        if (examined.result == Examined::Result::Hidden) {
            found.complete = false;
        } else if (examined.result == Examined::Result::Path &&
                   IsImageOf(examined.path, program, keys)) {
            found.found.push_back({process.id, process.parent, examined.started, process.name});
        }
    }
    for (const ProcessInfo& launcher : found.found) {
        found.children.push_back(FindChild(launcher));
    }
    found.childrenListed = true;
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
        if (IsConsoleHost(process.name)) {
            continue;
        }
        const Examined& examined = Examine(process);
        if (examined.result == Examined::Result::Nothing || examined.started == 0 ||
            examined.started < parent.started) {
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
