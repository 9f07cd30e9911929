#include "marker/marker_text.h"

namespace marklaunch {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kDateTimeJoin = " = ";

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

std::string OnOneLine(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    line += "\\x";
                    line += kHex[byte >> 4];
                    line += kHex[byte & 0xF];
                } else {
                    line += c;
                }
        }
    }
    return line;
}

}  // namespace marklaunch
