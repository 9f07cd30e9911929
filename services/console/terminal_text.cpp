#include "services/console/terminal_text.h"

#include <cstddef>
#include <cstdint>

#include "services/files/unicode_text.h"

namespace marklaunch {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr std::uint8_t kDelete = 0x7F;

// A two-byte sequence C2 80 to C2 9F: a C1 control, which terminals may obey.
bool IsC1Control(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<std::uint8_t>(sequence[0]) == 0xC2 &&
           static_cast<std::uint8_t>(sequence[1]) <= 0x9F;
}

std::string RenderUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::uint8_t byte = static_cast<std::uint8_t>(text[0]);
        // A length of 0 is taken to mean that no valid sequence starts here: only that one byte
        // becomes U+FFFD, and the walk resumes at the next byte.
        const std::size_t length = ValidUtf8Length(text);
        if (length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (byte < 0x20) {
            // For example, ESC (1Bh) gives 2400h + 1Bh = U+241B.
            AppendUtf8(out, kControlPictures + byte);
        } else if (byte == kDelete) {
            AppendUtf8(out, kDeletePicture);
        } else if (IsC1Control(text.substr(0, length))) {
            out += kReplacement;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string RenderAscii(std::string_view text) {
    std::string out(text);
    for (char& byte : out) {
        const std::uint8_t value = static_cast<std::uint8_t>(byte);
        // Every byte from 7Fh up, each byte of a multibyte sequence included, becomes '?', so the
        // output is exactly as long as the input.
        if (value < 0x20 || value >= kDelete) {
            byte = '?';
        }
    }
    return out;
}

}  // namespace

std::string RenderTerminalText(std::string_view text, bool utf8) {
    return utf8 ? RenderUtf8(text) : RenderAscii(text);
}

bool ColoursWanted(const char* noColor, const char* term) {
    if (noColor != nullptr && *noColor != '\0') {
        return false;
    }
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace marklaunch
