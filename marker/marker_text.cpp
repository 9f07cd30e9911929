/*
 * Builds the marker's two-line text, splits a marker's bytes back into command and start line from
 * the end, and parses that start line through ParseDateTimeText. It also renders any text on one
 * line for display. Reading from the end lets a command hold CR LF pairs of its own: only the last
 * pair before the final line end separates the parts. OnOneLine escapes control bytes one at a
 * time; outside Windows it also escapes UTF-8 C1 controls and bytes that belong to no valid
 * character.
 */
#include "marker/marker_text.h"

#include "services/files/unicode_text.h"

namespace marklaunch {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kDateTimeJoin = " = ";

void AppendEscape(std::string& line, unsigned char byte) {
    // Lower-case hex, high nibble first: byte 1Bh becomes "\x1b".
    constexpr char kHex[] = "0123456789abcdef";
    line += "\\x";
    line += kHex[byte >> 4];
    line += kHex[byte & 0xF];
}

// A byte below 80h: the C0 controls and DEL escaped, the rest as it is.
void AppendByte(std::string& line, char c) {
    switch (c) {
        case '\r':
            line += "\\r";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\t':
            line += "\\t";
            break;
        default: {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes 00h to 1Fh other than CR, LF and tab, and DEL, become \xNN; everything from
            // 20h up is copied as it is.
            if (byte < 0x20 || byte == 0x7F) {
                AppendEscape(line, byte);
            } else {
                line += c;
            }
        }
    }
}

}  // namespace

std::string MarkerContent(std::string_view command, std::string_view date, std::string_view time) {
    std::string content;
    content.reserve(command.size() + kLineEnd.size() + date.size() + kDateTimeJoin.size() +
                    time.size());
    content += command;
    content += kLineEnd;
    content += date;
    content += kDateTimeJoin;
    content += time;
    return content;
}

MarkerText ReadMarkerFromEnd(std::string_view bytes) {
    // Bytes without the final CR LF, such as a marker still being written, come back incomplete
    // rather than misread.
    if (!bytes.ends_with(kLineEnd)) {
        return {};
    }
    const std::string_view lines = bytes.substr(0, bytes.size() - kLineEnd.size());
    // rfind takes the last break, so any earlier CR LF pairs stay inside the command.
    const std::size_t lastBreak = lines.rfind(kLineEnd);
    if (lastBreak == std::string_view::npos) {
        return {};
    }
    return {std::string(lines.substr(0, lastBreak)),
            std::string(lines.substr(lastBreak + kLineEnd.size())), true};
}

std::optional<ClockFields> ParseMarkerStart(std::string_view start) {
    // find takes the first " = ", so a second join left in the time text makes its length wrong
    // and the parse fails.
    const std::size_t join = start.find(kDateTimeJoin);
    if (join == std::string_view::npos) {
        return std::nullopt;
    }
    return ParseDateTimeText(start.substr(0, join), start.substr(join + kDateTimeJoin.size()));
}

std::string OnOneLineWith(std::string_view text, bool c1Controls) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Without C1 handling (Windows), every byte at or above 80h goes through AppendByte, which
        // copies it unchanged.
        if (byte < 0x80 || !c1Controls) {
            AppendByte(line, text[at]);
            ++at;
            continue;
        }
        const std::size_t length = ValidUtf8Length(text.substr(at));
        const bool encodedC1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (length == 0 || encodedC1) {
            // A byte of no character, or a C1 control in UTF-8: escaped where it is a control.
            const std::size_t bytes = encodedC1 ? 2 : 1;
            for (std::size_t i = 0; i < bytes; ++i) {
                const auto part = static_cast<unsigned char>(text[at + i]);
                // A lone byte of no character is escaped only from 80h to 9Fh; bytes from A0h up
                // are copied raw.
                if (encodedC1 || part <= 0x9F) {
                    AppendEscape(line, part);
                } else {
                    line += text[at + i];
                }
            }
            at += bytes;
            continue;
        }
        // A valid character other than a C1 control is copied whole, with all its bytes.
        line.append(text.substr(at, length));
        at += length;
    }
    return line;
}

std::string OnOneLine(std::string_view text) {
#if defined(_WIN32)
    return OnOneLineWith(text, false);
#else
    return OnOneLineWith(text, true);
#endif
}

}  // namespace marklaunch
