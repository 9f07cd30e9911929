// The marker's name: where a launcher writes it, and which launcher a given path speaks of.
// Pure: tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marklaunch {

inline constexpr std::string_view kMarkerSuffix = ".startingapp";

// The launcher's full path with the suffix; empty when the launcher's path is unknown, so that no
// marker is made under a made-up name.
std::string MarkerPathOf(std::string_view launcherPath);

// Whether the marker may be opened under a name of which the system uses only the first
// `openedBytes` bytes. A cut that leaves nothing of the suffix lands inside the launcher's own
// path and names another file beside it ("marklaunch.ex" for "marklaunch.exe", or the launcher
// itself), which the run would empty, overwrite and delete; so does a cut that leaves only the
// suffix's dot, since Windows drops the dots at the end of a name.
bool MarkerNameFits(std::string_view launcherPath, std::size_t openedBytes);

struct StatusPaths {
    std::string launcher;
    std::string marker;
};

// From an absolute path: a marker's path (ending in .startingapp) names its launcher without
// the suffix; any other path is the launcher's and names its marker with it.
StatusPaths PathsFromArgument(std::string_view absolutePath);

}  // namespace marklaunch
