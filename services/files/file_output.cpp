// The open-files table and the rules of file numbers; the file calls themselves are each
// system's own (file_output_system.h).
#include "services/files/file_output.h"

#include <map>
#include <new>
#include <optional>
#include <string>

#include "platform/lock.h"
#include "services/files/error_state.h"
#include "services/files/file_output_system.h"

namespace marklaunch {

namespace {

constexpr std::uint8_t kBadFileNumber = 52;
constexpr std::uint8_t kFileAlreadyOpen = 55;
constexpr std::uint8_t kEntryLost = 242;

constexpr char kLineEnd[] = {'\r', '\n'};

struct OpenFile {
    output_system::FileOwner file;
    bool isDisk = false;
    std::string name;
};

// What a write needs of an entry, copied out so that no lock is held across the system call.
struct FileView {
    output_system::FileValue file;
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
        return FileView{found->second.file.get(), found->second.isDisk};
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
    if (std::uint8_t failure = output_system::Open(name, entry.file, entry.isDisk)) {
        return failure;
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
        if (std::uint8_t failure = output_system::MakeOpenName(path, name)) {
            return failure;
        }
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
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

// Looks the number up afresh, as another thread may have closed it between the two writes.
void WriteLinePart(FileNumber number, const char* bytes, std::size_t length) {
    std::optional<FileView> file = Table().Find(number);
    if (!file) {
        RaiseError(kBadFileNumber);
        return;
    }
    if (length == 0) {
        return;
    }
    if (std::uint8_t failure = output_system::Write(file->file, file->isDisk, bytes, length)) {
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
    WriteLinePart(number, text.data(), text.size());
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
    if (std::uint8_t failure = output_system::Close(std::move(entry->file), entry->isDisk)) {
        RaiseError(failure);
    }
}

}  // namespace marklaunch
