// The long form of a Windows path, as both programs name a launcher's files.
#pragma once

#include <optional>
#include <string>

namespace marklaunch {

// The path with every short (8.3) name in it expanded (GetLongPathNameW on its wide form), or
// nothing when the system cannot tell (a missing file, a folder the user may not list), the long
// form is 260 bytes or longer, or it holds a character that the ANSI code page has no byte form
// of: Windows' best-fit conversion would turn a folder "Ωmega" into "Omega" and "Дата" into
// "????", which name another folder or none. A "\\?\" prefix stays as the system gave it.
// Records no error. Windows only.
std::optional<std::string> LongPathWithoutLoss(const std::string& path);

}  // namespace marklaunch
