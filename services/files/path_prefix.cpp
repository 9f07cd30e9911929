/*
 * Takes the "\\?\" prefix off only when the rest is a drive path or a UNC path whose every name
 * Windows would read unchanged. The names after the root are checked one by one.
 */
#include "services/files/path_prefix.h"

#include "platform/device_names.h"

namespace marklaunch {

namespace {

constexpr std::string_view kPrefix = "\\\\?\\";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is folded to upper case, so `start` must already be upper case, as "UNC\" is.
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

// A name that Windows' reading of a path keeps exactly as it is.
bool IsKeptName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
           name.back() != ' ' && !platform::IsDeviceName(name);
}

// Every name of a path, from its first one after the root, as Windows keeps it.
bool NamesAreKept(std::string_view names) {
    if (names.find('/') != std::string_view::npos) {
        return false;
    }
    for (;;) {
        // The last name has no backslash after it: find gives npos and substr takes the rest. A
        // trailing backslash leaves an empty last name, which refuses the path.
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
    // Requiring more than three characters means "\\?\C:\" alone, with nothing after the root,
    // keeps its prefix.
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
