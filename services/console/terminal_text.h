// What a terminal is sent for a text, so that it shows every byte and obeys none. Pure: tested
// natively.
#pragma once

#include <string>
#include <string_view>

namespace marklaunch {

// Under a UTF-8 locale: valid UTF-8 passes unchanged, and the terminal counts each character's
// cells itself; control bytes 00h-1Fh become the control pictures U+2400-U+241F (ESC shows as
// U+241B), 7Fh becomes U+2421; the C1 controls U+0080-U+009F and each byte of an invalid or cut
// sequence become U+FFFD.
// Under any other locale: bytes 20h-7Eh pass, every other byte becomes '?'.
std::string RenderTerminalText(std::string_view text, bool utf8);

// Whether the text may be coloured, from the environment's NO_COLOR and TERM (null when unset).
// Not when NO_COLOR is set to anything but the empty string (its common rule: present and not
// empty), nor when TERM is unset, empty or "dumb", a terminal that takes no escape sequences.
bool ColoursWanted(const char* noColor, const char* term);

}  // namespace marklaunch
