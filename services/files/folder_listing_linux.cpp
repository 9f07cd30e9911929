#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "services/files/folder_listing.h"

namespace marklaunch {

namespace {

struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

FolderListing ListFolder(const std::string& folder, std::string_view suffix) {
    FolderListing listing;
    const std::unique_ptr<DIR, DirCloser> entries(::opendir(folder.c_str()));
    if (!entries) {
        // Only a folder that is there and may not be read counts as one: a path that cannot be
        // reached is a marker's or a launcher's, whose own look says why.
        const int failure = errno;
        struct stat info {};
        if (failure != ENOENT && failure != ENOTDIR && ::stat(folder.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            listing.kind = FolderListing::Kind::Failed;
            listing.problem = std::strerror(failure);
        }
        return listing;
    }
    listing.kind = FolderListing::Kind::Folder;
    errno = 0;
    while (const struct dirent* entry = ::readdir(entries.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            listing.names.emplace_back(name);
        }
        errno = 0;
    }
    if (errno != 0) {
        listing.kind = FolderListing::Kind::Failed;
        listing.problem = std::strerror(errno);
    }
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

}  // namespace marklaunch
