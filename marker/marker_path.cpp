/*
 * Forms the marker's path by appending the suffix to the launcher's path. Under Windows rules, a
 * result whose last name is a device is swapped for its "\\?\" form, which is built only where
 * each name in the path reads the same both ways. MarkerNameFits rebuilds that same path to find
 * where the launcher's part ends. PathsFromArgument strips or adds the suffix before naming the
 * marker through MarkerPathOf.
 */
#include "marker/marker_path.h"

#include "platform/device_names.h"

namespace marklaunch {

namespace {

// The suffix's dot and one byte after it.
constexpr std::size_t kLeastSuffixKept = 2;

constexpr std::string_view kLiteralPrefix = "\\\\?\\";
constexpr std::string_view kWindowsSeparators = "\\/:";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view LastNamePart(std::string_view path) {
    // A colon counts as a separator too, so "C:con.exe" yields "con.exe".
    const std::size_t separator = path.find_last_of(kWindowsSeparators);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Every name, separated by '\', as a plain path and the "\\?\" form name it alike.
bool NamesReadAlike(std::string_view names) {
    // Any '/' refuses the whole path, not just the name that holds it.
    if (names.find('/') != std::string_view::npos) {
        return false;
    }
    for (;;) {
        const std::size_t end = names.find('\\');
        const std::string_view name = names.substr(0, end);
        // Empty names come from doubled or trailing backslashes. A plain path drops trailing dots
        // and blanks and resolves "." and "..", while the literal form keeps them as written.
        if (name.empty() || name == "." || name == ".." || name.back() == '.' ||
            name.back() == ' ') {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        names.remove_prefix(end + 1);
    }
}

// The "\\?\" form of a full Windows path of the same file; empty when it has none.
std::string LiteralForm(std::string_view path) {
    if (path.starts_with(kLiteralPrefix)) {
        return std::string(path);
    }
    // Needs at least one byte after "C:\"; a bare drive root or a drive-relative "C:run.exe" gets
    // no literal form.
    if (path.size() > 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\' &&
        NamesReadAlike(path.substr(3))) {
        return std::string(kLiteralPrefix) + std::string(path);
    }
    constexpr std::string_view kNetwork = "\\\\";
    // The two leading backslashes are replaced, not kept: \\server\share\x becomes
    // \\?\UNC\server\share\x.
    if (path.starts_with(kNetwork) && NamesReadAlike(path.substr(kNetwork.size()))) {
        return std::string(kLiteralPrefix) + "UNC\\" + std::string(path.substr(kNetwork.size()));
    }
    return {};
}

}  // namespace

std::string MarkerPathOf(std::string_view launcherPath, PathRules rules) {
    if (launcherPath.empty()) {
        return {};
    }
    std::string marker = std::string(launcherPath) + std::string(kMarkerSuffix);
    // Only the last name part is tested, suffix included; "con.exe.startingapp" still reads as CON
    // because IsDeviceName looks only before the first dot.
    if (rules == PathRules::kWindows && platform::IsDeviceName(LastNamePart(marker))) {
        return LiteralForm(marker);
    }
    return marker;
}

bool MarkerNameFits(std::string_view launcherPath, std::size_t openedBytes, PathRules rules) {
    // The launcher's path may stand behind a prefix in the marker's name.
    const std::string marker = MarkerPathOf(launcherPath, rules);
    // Where the launcher's part ends inside a possibly prefixed marker: for C:\Tools\con.exe (16
    // bytes) the literal form adds 4 bytes, giving 32 + 12 - 12, so launcherEnd is 20.
    const std::size_t launcherEnd =
        marker.size() >= kMarkerSuffix.size() ? marker.size() - kMarkerSuffix.size() : 0;
    // An empty marker passes here and is left to the caller. Otherwise the launcherEnd of 20 needs
    // openedBytes of at least 22, which keeps the dot and the 's'.
    return marker.empty() || openedBytes >= launcherEnd + kLeastSuffixKept;
}

StatusPaths PathsFromArgument(std::string_view absolutePath, PathRules rules) {
    // The size test keeps a bare ".startingapp" as a launcher path. A launcher part ending in a
    // separator is treated the same way.
    if (absolutePath.ends_with(kMarkerSuffix) && absolutePath.size() > kMarkerSuffix.size()) {
        const std::string_view launcher =
            absolutePath.substr(0, absolutePath.size() - kMarkerSuffix.size());
        if (!launcher.ends_with('/') && !launcher.ends_with('\\')) {
            return {std::string(launcher), MarkerPathOf(launcher, rules)};
        }
    }
    // Any other path: "C:\Tools\run.exe" gives itself and "C:\Tools\run.exe.startingapp".
    return {std::string(absolutePath), MarkerPathOf(absolutePath, rules)};
}

}  // namespace marklaunch
