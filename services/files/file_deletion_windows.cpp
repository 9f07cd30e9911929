#include "services/files/file_deletion.h"

#include <new>
#include <string>

#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/error_state.h"
#include "services/files/file_names.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

namespace {

// Hidden, system, volume label and directory.
constexpr DWORD kPassedOver = 0x1E;
// ERROR_NO_MORE_FILES and ERROR_FILE_NOT_FOUND both map to it: the search is over.
constexpr std::uint8_t kNoMoreMatches = 53;

bool IsPassedOver(const WIN32_FIND_DATAA& match) {
    return (match.dwFileAttributes & kPassedOver) != 0;
}

// The search is closed before the failure is recorded.
void EndSearch(platform::UniqueFind& search, std::uint8_t failure) {
    GuardedCall(win::FindClose, search.release());
    if (failure != 0) {
        RaiseError(failure);
    }
}

void DeleteMatches(const std::string& pattern) {
    WIN32_FIND_DATAA match{};
    auto found = GuardedCall(win::FindFirstFileA, pattern.c_str(), &match);
    platform::UniqueFind search(found.result);
    if (found.report.failed || !search) {
        // A search without a handle has no matches to go through; a handle obtained despite a
        // left-over last error is closed by its owner. A failure without a code records 51.
        RaiseError(found.report.number);
        return;
    }
    const std::string_view directory = DirectoryPart(pattern);

    for (;;) {
        if (!IsPassedOver(match)) {
            // Built as a string: a long folder and a long match name may exceed what the system
            // accepts, and then the deletion fails with the system's own error.
            const std::string path = std::string(directory) + match.cFileName;
            auto deleted = GuardedCall(win::DeleteFileA, path.c_str());
            if (deleted.report.failed) {
                EndSearch(search, deleted.report.number);
                return;
            }
        }
        auto next = GuardedCall(win::FindNextFileA, search.get(), &match);
        if (next.report.failed) {
            EndSearch(search, next.report.number == kNoMoreMatches ? 0 : next.report.number);
            return;
        }
    }
}

}  // namespace

void DeleteFiles(std::string_view name) {
    if (name.empty()) {
        return;
    }
    try {
        DeleteMatches(DeletionPattern(name));
    } catch (const std::bad_alloc&) {
        RaiseError(kOutOfMemory);
    }
}

}  // namespace marklaunch
