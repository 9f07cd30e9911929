/*
 * Checks the path's attributes first, then walks every entry with FindFirstFileA and
 * FindNextFileA, keeping names whose tail matches the suffix with ASCII letters folded. Failing to
 * start or continue the walk gives Failed, with the system code as text; kept names are sorted
 * before return.
 */
#include <algorithm>

#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/folder_listing.h"

namespace marklaunch {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name must be strictly longer than the suffix: ".mrk" matches "A.MRK" (5 > 4) but not ".MRK".
bool EndsWithWithoutCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string Reason(DWORD code) {
    return "system error " + std::to_string(code);
}

}  // namespace

FolderListing ListFolder(const std::string& folder, std::string_view suffix) {
    FolderListing listing;
    const DWORD attributes = win::GetFileAttributesA(folder.c_str());
    // A path that cannot be looked at is a marker's or a launcher's, whose own look says why.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return listing;
    }
    listing.kind = FolderListing::Kind::Folder;
    // Every name, matched here: a pattern would also match the short (8.3) names.
    const std::string pattern = folder + (folder.ends_with('\\') ? "*" : "\\*");
    WIN32_FIND_DATAA found{};
    const platform::UniqueFind search(win::FindFirstFileA(pattern.c_str(), &found));
    if (!search) {
        const DWORD failure = win::GetLastError();
        // ERROR_FILE_NOT_FOUND here means a folder with no entries at all, which stays Folder with
        // no names.
        if (failure != ERROR_FILE_NOT_FOUND) {
            listing.kind = FolderListing::Kind::Failed;
            listing.problem = Reason(failure);
        }
        return listing;
    }
    do {
        if (EndsWithWithoutCase(found.cFileName, suffix)) {
            listing.names.emplace_back(found.cFileName);
        }
    } while (win::FindNextFileA(search.get(), &found));
    const DWORD failure = win::GetLastError();
    // Only ERROR_NO_MORE_FILES ends the walk normally; any other code marks it Failed but keeps
    // the names already read.
    if (failure != ERROR_NO_MORE_FILES) {
        listing.kind = FolderListing::Kind::Failed;
        listing.problem = Reason(failure);
    }
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

}  // namespace marklaunch
