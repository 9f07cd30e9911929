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

// The same for a path in wide text, as the system reports it by its wide calls.
std::optional<std::string> LongPathWithoutLoss(const std::wstring& path);

// The wide path in the ANSI code page, only when every character converts to itself.
std::optional<std::string> NarrowPathWithoutLoss(const std::wstring& path);

// The short (8.3) form of the path (GetShortPathNameW), in the ANSI code page without loss: the
// one name in bytes of a folder whose long name has characters the code page lacks. Nothing when
// the system has no short form for it (short names turned off on the volume) or it does not fit
// 259 bytes.
std::optional<std::string> ShortPathWithoutLoss(const std::wstring& path);

// The same for a path in bytes of the ANSI code page.
std::optional<std::string> ShortPathWithoutLoss(const std::string& path);

}  // namespace marklaunch
