#include "services/files/path_prefix.h"

namespace marklaunch {

namespace {

constexpr std::string_view kPrefix = "\\\\?\\";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (Upper(text[i]) != start[i]) {
            return false;
        }
    }
    return true;
}

bool EqualsNoCase(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() && StartsWithNoCase(text, upper);
}

// A name that Windows reads as a device, whatever follows its first dot and however many blanks
// end its base ("nul.exe", "CON .txt", "com1"): without the prefix, "C:\Tools\con.exe" would
// name the console, not a file.
bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (EqualsNoCase(base, device)) {
            return true;
        }
    }
    return base.size() == 4 && (StartsWithNoCase(base, "COM") || StartsWithNoCase(base, "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

// A name that Windows' reading of a path keeps exactly as it is.
bool IsKeptName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
           name.back() != ' ' && !IsDeviceName(name);
}

// Every name of a path, from its first one after the root, as Windows keeps it.
bool NamesAreKept(std::string_view names) {
    if (names.find('/') != std::string_view::npos) {
        return false;
    }
    for (;;) {
        const std::size_t end = names.find('\\');
        if (!IsKeptName(names.substr(0, end))) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        names.remove_prefix(end + 1);
    }
}

}  // namespace

std::string WithoutNamespacePrefix(std::string_view path) {
    if (!path.starts_with(kPrefix)) {
        return std::string(path);
    }
    const std::string_view rest = path.substr(kPrefix.size());
    if (rest.size() > 3 && IsLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\' &&
        NamesAreKept(rest.substr(3))) {
        return std::string(rest);
    }
    constexpr std::string_view kNetwork = "UNC\\";
    if (StartsWithNoCase(rest, kNetwork) && NamesAreKept(rest.substr(kNetwork.size()))) {
        return "\\\\" + std::string(rest.substr(kNetwork.size()));
    }
    return std::string(path);
}

}  // namespace marklaunch
