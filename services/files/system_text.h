// The system's text (file names, the marker's command) as Unicode code points, for the reports
// that other programs read in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace marklaunch {

// Linux: the bytes as UTF-8. Windows: the bytes in the active ANSI code page, converted by the
// system; a byte that is not a character there (a lead byte without a valid trail byte in a
// double-byte code page) escaped as DecodeUtf8 escapes one. Records no error number.
std::u32string DecodeSystemText(std::string_view bytes);

}  // namespace marklaunch
