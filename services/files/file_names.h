// How the file services turn a caller's name into what the system is given. Pure: tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marklaunch {

// Names are cut to this many bytes both when a file is opened and when files are deleted, so
// that a deletion always looks for the very file an open created.
inline constexpr std::size_t kMaxNameBytes = 255;

// The name as it is opened: its first kMaxNameBytes bytes.
std::string OpenName(std::string_view name);

// An empty name, or one holding a wildcard, cannot name the one file to open. The '?' of a
// leading "\\?\" prefix is part of the prefix, not a wildcard.
bool IsOpenableName(std::string_view openName);

// The search pattern of a deletion: the name's first kMaxNameBytes bytes, with "*.*" appended
// when it ends in a folder separator or a drive colon, so that it names every file there.
std::string DeletionPattern(std::string_view name);

// The pattern up to and including its last ':', '\' or '/'; empty when it has none. A match's
// name joined to it names the match itself. '/' counts because Windows takes it as a separator.
std::string_view DirectoryPart(std::string_view pattern);

}  // namespace marklaunch
