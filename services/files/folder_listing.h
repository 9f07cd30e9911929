// The names in a folder that end in a given suffix (the markers in a launcher's folder), without
// looking into or behind any of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marklaunch {

struct FolderListing {
    // NotAFolder: the path names no folder (a file, nothing at all, or what cannot be looked
    // at); Failed: a folder that is there but may not be listed (problem says why).
    enum class Kind { Folder, NotAFolder, Failed };
    Kind kind = Kind::NotAFolder;
    // The names, without the folder, sorted by their bytes. Links and subfolders with such names
    // are listed too (never followed): what stands under a marker's name is the reader's to judge.
    std::vector<std::string> names;
    std::string problem;
};

// A link given as `folder` is followed: the caller named it. The suffix is matched byte for byte
// on Linux and without case for ASCII letters on Windows, as each system compares names; a name
// that is only the suffix is left out. Records no error number.
FolderListing ListFolder(const std::string& folder, std::string_view suffix);

}  // namespace marklaunch
