// The marker's name: where a launcher writes it, and which launcher a given path speaks of.
// Pure: tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marklaunch {

inline constexpr std::string_view kMarkerSuffix = ".startingapp";

// Whose path rules a path follows: the marker's name is formed the same way on both systems, but
// only Windows reads some names as devices.
enum class PathRules { kPosix, kWindows };
#ifdef _WIN32
inline constexpr PathRules kNativePathRules = PathRules::kWindows;
#else
inline constexpr PathRules kNativePathRules = PathRules::kPosix;
#endif

// The launcher's full path with the suffix; empty when the launcher's path is unknown, so that no
// marker is made under a made-up name. On Windows, a marker whose last name part is a device name
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any extension, any case: a launcher named con.exe)
// would by its plain path be the device: its text would go to the console or nowhere, and its
// deletion would find no file. Such a marker is always named by the "\\?\" form of its full path,
// however the launcher was started, and has no name (empty: the create message) where there is
// no such form of the same file (a relative path, a device path, or folder names that Windows
// reads otherwise by a plain path: ending in a dot or blank, "." or "..", '/').
//
//   C:\Tools\run.exe              ->  C:\Tools\run.exe.startingapp
//   C:\Tools\con.exe              ->  \\?\C:\Tools\con.exe.startingapp
//   \\server\share\nul.exe        ->  \\?\UNC\server\share\nul.exe.startingapp
//   \\?\C:\Tools\con.exe          ->  \\?\C:\Tools\con.exe.startingapp
//   con.exe, C:\Tools.\con.exe     ->  (none)
std::string MarkerPathOf(std::string_view launcherPath, PathRules rules = kNativePathRules);

// Whether the marker may be opened under a name of which the system uses only the first
// `openedBytes` bytes. A cut that leaves nothing of the suffix lands inside the launcher's own
// path and names another file beside it ("marklaunch.ex" for "marklaunch.exe", or the launcher
// itself), which the run would empty, overwrite and delete; so does a cut that leaves only the
// suffix's dot, since Windows drops the dots at the end of a name.
bool MarkerNameFits(std::string_view launcherPath, std::size_t openedBytes,
                    PathRules rules = kNativePathRules);

struct StatusPaths {
    std::string launcher;
    std::string marker;
};

// From an absolute path: a marker's path (ending in .startingapp) names its launcher without
// the suffix; any other path is the launcher's and names its marker with it. The marker is named
// as the launcher names it (MarkerPathOf).
StatusPaths PathsFromArgument(std::string_view absolutePath, PathRules rules = kNativePathRules);

}  // namespace marklaunch
