#pragma once

#include <string>

namespace marklaunch {

// The full path of the running executable as the system reports it (at most 260 bytes; a longer
// path is used as the system cut it), or "Naam kon niet worden bepaald" when the system gives
// none. Asks the system afresh at each call and records no error.
std::string GetExecutablePath();

}  // namespace marklaunch
