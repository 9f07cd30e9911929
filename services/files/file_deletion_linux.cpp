// Deletion on Linux: the one file the name designates. '*', '?' and a trailing slash are ordinary
// here, so a name is never a pattern: a launcher named a*b must not remove axb.startingapp.
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;

// The folder that holds the named file, by the name's text.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is 53, a missing folder 76, as on Windows.
void RecordMissing(const std::string& path) {
    RaiseError(MapSystemError(IsFolder(FolderOf(path)) ? kFileNotFound : kPathNotFound));
}

void DeleteOneFile(const std::string& path) {
    struct stat info {};
    // lstat: a symbolic link is deleted itself, never what it points to.
    auto found = GuardedCall(::lstat, path.c_str(), &info);
    if (found.result != 0) {
        if (found.report.systemCode == kFileNotFound) {
            RecordMissing(path);
        } else {
            RaiseError(found.report.number);
        }
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        return;  // folders are passed over, as a Windows search passes them over
    }
    // No write permission for the owner is what read-only means here, even for root.
    if ((info.st_mode & S_IWUSR) == 0) {
        RaiseError(MapSystemError(kAccessDenied));
        return;
    }
    auto removed = GuardedCall(::unlink, path.c_str());
    if (removed.result != 0) {
        RaiseError(removed.report.number);
    }
}

}  // namespace

void DeleteFiles(std::string_view name) {
    if (name.empty()) {
        return;
    }
    try {
        DeleteOneFile(std::string(name));
    } catch (const std::bad_alloc&) {
        RaiseError(kOutOfMemory);
    }
}

}  // namespace marklaunch
