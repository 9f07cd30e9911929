// Text as Unicode code points, from the bytes that a system keeps: the marker's command and the
// paths are bytes in the system's encoding, and the machine-readable reports are UTF-8. Pure:
// tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marklaunch {

// A byte that is not valid in its encoding stands for itself as one of the lone low surrogates
// U+DC80 to U+DCFF (byte 0x80 to 0xFF), which no valid text holds: the bytes can be had back
// exactly, and a reader that knows nothing of it sees a character that is not text.
inline constexpr char32_t kEscapedByteBase = 0xDC00;

// UTF-8, strictly: overlong forms, surrogates and values past U+10FFFF are not valid, and each of
// their bytes is escaped as above.
//
//   "a\xC3\xA9"  ->  U+0061 U+00E9
//   "\xC3("      ->  U+DCC3 U+0028
//   "\xED\xA0\x80" (a surrogate)  ->  U+DCED U+DCA0 U+DC80
std::u32string DecodeUtf8(std::string_view bytes);

// The length of the valid UTF-8 character that `bytes` begins with (1 for an ASCII byte), or 0 when
// it begins with no valid one, by the rules of DecodeUtf8.
std::size_t ValidUtf8Length(std::string_view bytes);

// UTF-16 units as a system call returns them: pairs joined, a lone surrogate kept as it is.
std::u32string DecodeUtf16(std::u16string_view units);

// A code point in UTF-8; a surrogate (which UTF-8 cannot hold) as U+FFFD.
void AppendUtf8(std::string& text, char32_t codePoint);

}  // namespace marklaunch
