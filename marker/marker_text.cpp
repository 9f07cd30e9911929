#include "marker/marker_text.h"

namespace marklaunch {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kDateTimeJoin = " = ";

void AppendEscape(std::string& line, unsigned char byte) {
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
            if (byte < 0x20 || byte == 0x7F) {
                AppendEscape(line, byte);
            } else {
                line += c;
            }
        }
    }
}

// The length of the well-formed UTF-8 character that the text begins with (its first byte 80h
// or above), or 0 when it begins with no such character.
std::size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto part = static_cast<unsigned char>(text[i]);
        if (part < (i == 1 ? low : 0x80) || part > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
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
    if (!bytes.ends_with(kLineEnd)) {
        return {};
    }
    const std::string_view lines = bytes.substr(0, bytes.size() - kLineEnd.size());
    const std::size_t lastBreak = lines.rfind(kLineEnd);
    if (lastBreak == std::string_view::npos) {
        return {};
    }
    return {std::string(lines.substr(0, lastBreak)),
            std::string(lines.substr(lastBreak + kLineEnd.size())), true};
}

std::optional<ClockFields> ParseMarkerStart(std::string_view start) {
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
        if (byte < 0x80 || !c1Controls) {
            AppendByte(line, text[at]);
            ++at;
            continue;
        }
        const std::size_t length = Utf8Length(text.substr(at));
        const bool encodedC1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (length == 0 || encodedC1) {
            // A byte of no character, or a C1 control in UTF-8: escaped where it is a control.
            const std::size_t bytes = encodedC1 ? 2 : 1;
            for (std::size_t i = 0; i < bytes; ++i) {
                const auto part = static_cast<unsigned char>(text[at + i]);
                if (encodedC1 || part <= 0x9F) {
                    AppendEscape(line, part);
                } else {
                    line += text[at + i];
                }
            }
            at += bytes;
            continue;
        }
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
