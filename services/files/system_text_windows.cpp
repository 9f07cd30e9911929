// The ANSI code page's bytes as UTF-16 through the system's own tables, one character at a time
// where the whole will not convert, so that one bad byte does not cost the rest.
#include <climits>

#include "platform/windows_calls.h"
#include "services/files/system_text.h"
#include "services/files/unicode_text.h"

namespace marklaunch {

namespace {

// UTF-16 of `bytes`, all of which must be valid; false when they are not.
bool Convert(std::string_view bytes, std::u16string& units) {
    if (bytes.empty()) {
        return true;
    }
    if (bytes.size() > INT_MAX / 2) {
        return false;
    }
    std::wstring wide(bytes.size() * 2, L'\0');
    const int length = win::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), wide.data(),
                                                static_cast<int>(wide.size()));
    if (length <= 0) {
        return false;
    }
    units.append(wide.begin(), wide.begin() + length);
    return true;
}

}  // namespace

std::u32string DecodeSystemText(std::string_view bytes) {
    std::u16string units;
    if (Convert(bytes, units)) {
        return DecodeUtf16(units);
    }
    std::u32string text;
    while (!bytes.empty()) {
        const std::size_t length =
            bytes.size() > 1 && win::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(bytes[0])) ? 2 : 1;
        units.clear();
        if (Convert(bytes.substr(0, length), units)) {
            text += DecodeUtf16(units);
            bytes.remove_prefix(length);
        } else {
            // The lead byte alone is not a character; what follows it may be one.
            text += kEscapedByteBase + static_cast<unsigned char>(bytes[0]);
            bytes.remove_prefix(1);
        }
    }
    return text;
}

}  // namespace marklaunch
