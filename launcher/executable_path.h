#pragma once

#include <string>

namespace marklaunch {

// The full path of the running executable, or "Naam kon niet worden bepaald" when the system gives
// none. Asks the system afresh at each call and records no error.
//
// Windows: as the system reports it (at most 260 bytes; a longer path is used as the system cut
// it).
// Linux: the name the program was started under (argv[0]; without a slash, the first match on
// PATH), made absolute against the current folder by its text alone, so that a symbolic link,
// hard link or copy gives its own name. That name counts only when it is the running program's
// file (same device and inode); otherwise the program file with its links resolved. No length
// limit.
std::string GetExecutablePath();

}  // namespace marklaunch
