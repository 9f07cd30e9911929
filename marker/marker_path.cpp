#include "marker/marker_path.h"

namespace marklaunch {

namespace {

// The suffix's dot and one byte after it.
constexpr std::size_t kLeastSuffixKept = 2;

}  // namespace

std::string MarkerPathOf(std::string_view launcherPath) {
    if (launcherPath.empty()) {
        return {};
    }
    return std::string(launcherPath) + std::string(kMarkerSuffix);
}

bool MarkerNameFits(std::string_view launcherPath, std::size_t openedBytes) {
    return openedBytes >= launcherPath.size() + kLeastSuffixKept;
}

StatusPaths PathsFromArgument(std::string_view absolutePath) {
    if (absolutePath.ends_with(kMarkerSuffix) && absolutePath.size() > kMarkerSuffix.size()) {
        const std::string_view launcher =
            absolutePath.substr(0, absolutePath.size() - kMarkerSuffix.size());
        if (!launcher.ends_with('/') && !launcher.ends_with('\\')) {
            return {std::string(launcher), std::string(absolutePath)};
        }
    }
    return {std::string(absolutePath), MarkerPathOf(absolutePath)};
}

}  // namespace marklaunch
