// Which names Windows reads as devices. Pure: tested natively through the path rules that use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline bool EqualsUpperNoCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// A name that Windows reads as a device, whatever follows its first dot and however many blanks
// end its base ("nul.exe", "CON .txt", "com1", "aux.exe.startingapp"): by a plain path,
// "C:\Tools\con.exe" names the console, not a file; only the "\\?\" form names the file.
inline bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (EqualsUpperNoCase(base, device)) {
            return true;
        }
    }
    return base.size() == 4 &&
           (EqualsUpperNoCase(base.substr(0, 3), "COM") ||
            EqualsUpperNoCase(base.substr(0, 3), "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace platform
