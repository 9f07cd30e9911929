#include "services/files/file_output.h"

#include <map>
#include <new>
#include <optional>
#include <string>

#include "platform/lock.h"
#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/error_state.h"
#include "services/files/file_names.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

namespace {

constexpr std::uint8_t kBadFileNumber = 52;
constexpr std::uint8_t kFileAlreadyOpen = 55;
constexpr std::uint8_t kDeviceIoError = 57;
constexpr std::uint8_t kDiskFull = 61;
constexpr std::uint8_t kBadFileName = 64;
constexpr std::uint8_t kEntryLost = 242;

constexpr char kLineEnd[] = {'\r', '\n'};

struct OpenFile {
    platform::UniqueFile handle;
    bool isDisk = false;
    std::string name;
};

// What a write needs of an entry, copied out so that no lock is held across the system call.
struct FileView {
    HANDLE handle;
    bool isDisk;
};

class OpenFilesTable {
public:
    bool Contains(FileNumber number) {
        platform::LockGuard lock(tableLock_);
        return files_.count(number) != 0;
    }

    std::optional<FileView> Find(FileNumber number) {
        platform::LockGuard lock(tableLock_);
        auto found = files_.find(number);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return FileView{found->second.handle.get(), found->second.isDisk};
    }

    // Returns the new entry, or nullptr when memory ran out.
    OpenFile* Enter(FileNumber number) {
        platform::LockGuard lock(tableLock_);
        try {
            return &files_[number];
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::optional<OpenFile> Remove(FileNumber number) {
        platform::LockGuard lock(tableLock_);
        auto node = files_.extract(number);
        if (node.empty()) {
            return std::nullopt;
        }
        return std::move(node.mapped());
    }

    // Held for the whole of an open, so that two opens of one number cannot interleave.
    platform::Lock& OpenLock() { return openLock_; }

private:
    platform::Lock openLock_;
    platform::Lock tableLock_;
    std::map<FileNumber, OpenFile> files_;
};

OpenFilesTable& Table() {
    static OpenFilesTable table;
    return table;
}

// Opens and prepares the entry's file; returns 0 or the number of the failed step.
std::uint8_t OpenEntryFile(OpenFile& entry, const std::string& name) {
    auto created = GuardedCall(win::CreateFileA, name.c_str(), GENERIC_WRITE, DWORD{0}, nullptr,
                               DWORD{OPEN_ALWAYS}, DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
    // An existing file leaves ERROR_ALREADY_EXISTS behind: only the handle tells failure here.
    if (created.result == INVALID_HANDLE_VALUE) {
        return created.report.number;
    }
    entry.handle.reset(created.result);

    entry.isDisk = GuardedCall(win::GetFileType, entry.handle.get()).result == FILE_TYPE_DISK;
    if (entry.isDisk) {
        // Emptied in place rather than created anew, so the file keeps its attributes.
        auto moved = GuardedCall(win::SetFilePointer, entry.handle.get(), LONG{0}, nullptr,
                                 DWORD{FILE_BEGIN});
        if (moved.report.failed) {
            return moved.report.number;
        }
        auto truncated = GuardedCall(win::SetEndOfFile, entry.handle.get());
        if (truncated.report.failed) {
            return truncated.report.number;
        }
    }

    try {
        entry.name = name;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return 0;
}

// The steps of an open, under the open lock; returns 0 or the number of the failed step.
std::uint8_t OpenUnderLock(OpenFilesTable& table, FileNumber number, std::string_view path) {
    std::string name;
    try {
        name = OpenName(path);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    if (!IsOpenableName(name)) {
        return kBadFileName;
    }
    if (number < 0) {
        return kBadFileNumber;
    }
    if (table.Contains(number)) {
        return kFileAlreadyOpen;
    }
    OpenFile* entry = table.Enter(number);
    if (entry == nullptr) {
        return kOutOfMemory;
    }
    const std::uint8_t opened = OpenEntryFile(*entry, name);
    if (opened != 0) {
        // Frees the number; the entry's owner closes a handle that was obtained.
        table.Remove(number);
    }
    return opened;
}

// One write of the line; returns 0 or the number of its failure.
std::uint8_t WriteBytes(const FileView& file, const char* bytes, DWORD length) {
    DWORD written = 0;
    auto wrote = GuardedCall(win::WriteFile, file.handle, static_cast<LPCVOID>(bytes), length,
                             &written, nullptr);
    if (wrote.report.failed) {
        return wrote.report.number;
    }
    if (written < length) {
        return file.isDisk ? kDiskFull : kDeviceIoError;
    }
    return 0;
}

// Looks the number up afresh, as another thread may have closed it between the two writes.
void WriteLinePart(FileNumber number, const char* bytes, DWORD length) {
    std::optional<FileView> file = Table().Find(number);
    if (!file) {
        RaiseError(kBadFileNumber);
        return;
    }
    if (length == 0) {
        return;
    }
    if (std::uint8_t failure = WriteBytes(*file, bytes, length)) {
        RaiseError(failure);
    }
}

}  // namespace

void OpenForOutput(FileNumber number, std::string_view path) {
    std::uint8_t failure = 0;
    {
        OpenFilesTable& table = Table();
        platform::LockGuard openLock(table.OpenLock());
        failure = OpenUnderLock(table, number, path);
    }
    if (failure != 0) {
        RaiseError(failure);
    }
}

void WriteTextLine(FileNumber number, std::string_view text) {
    // The line end is written even when the text failed; the last failure wins.
    WriteLinePart(number, text.data(), static_cast<DWORD>(text.size()));
    WriteLinePart(number, kLineEnd, sizeof kLineEnd);
}

void CloseFile(FileNumber number) {
    if (!Table().Contains(number)) {
        return;
    }
    std::optional<OpenFile> entry = Table().Remove(number);
    if (!entry) {
        RaiseError(kEntryLost);
        return;
    }

    std::uint8_t firstFailure = 0;
    auto note = [&firstFailure](const CallReport& report) {
        if (report.failed && firstFailure == 0) {
            firstFailure = report.number;
        }
    };
    if (entry->isDisk) {
        note(GuardedCall(win::SetEndOfFile, entry->handle.get()).report);
    }
    note(GuardedCall(win::CloseHandle, entry->handle.release()).report);
    if (firstFailure != 0) {
        RaiseError(firstFailure);
    }
}

}  // namespace marklaunch
