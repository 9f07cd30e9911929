/*
 * Turns a caller's name into what Windows is given. Names are cut to kMaxNameBytes, checked for
 * wildcards outside a leading literal-path prefix, widened to every file of a folder for a
 * deletion, and split to the folder part that a match's name is joined to.
 */
#include "services/files/file_names.h"

namespace marklaunch {

namespace {

constexpr std::string_view kSeparators = ":\\/";
constexpr std::string_view kWildcards = "*?";
constexpr std::string_view kEveryFile = "*.*";
constexpr std::string_view kLiteralPathPrefix = "\\\\?\\";

}  // namespace

std::string OpenName(std::string_view name) {
    return std::string(name.substr(0, kMaxNameBytes));
}

bool IsOpenableName(std::string_view openName) {
    // The '?' of a leading "\\?\" is no wildcard: it marks a path that Windows takes as it is.
    std::string_view names = openName;
    if (names.starts_with(kLiteralPathPrefix)) {
        names.remove_prefix(kLiteralPathPrefix.size());
    }
    return !names.empty() && names.find_first_of(kWildcards) == std::string_view::npos;
}

std::string DeletionPattern(std::string_view name) {
    std::string pattern(name.substr(0, kMaxNameBytes));
    if (!pattern.empty() && kSeparators.find(pattern.back()) != std::string_view::npos) {
        pattern += kEveryFile;
    }
    return pattern;
}

std::string_view DirectoryPart(std::string_view pattern) {
    const std::size_t last = pattern.find_last_of(kSeparators);
    // For "C:\dir\a*.txt" the last separator is at index 6, so the part is "C:\dir\".
    return last == std::string_view::npos ? std::string_view{} : pattern.substr(0, last + 1);
}

}  // namespace marklaunch
