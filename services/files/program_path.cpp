/*
 * Both functions work on text alone. AbsolutePath joins a relative path to the current folder and
 * rebuilds it one segment at a time. SearchCandidates splits a colon-separated search path into
 * candidate command paths.
 */
#include "services/files/program_path.h"

namespace marklaunch {

std::string AbsolutePath(std::string_view currentFolder, std::string_view path) {
    std::string joined;
    // An empty path counts as relative, so it gives the current folder itself.
    if (path.empty() || path.front() != '/') {
        joined.append(currentFolder);
        joined += '/';
    }
    joined.append(path);

    std::string clean;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") {
            continue;
        }
        clean += '/';
        clean.append(segment);
    }
    // Input of nothing but slashes and "." segments leaves nothing, which means the root: "/./"
    // gives "/".
    return clean.empty() ? "/" : clean;
}

std::vector<std::string> SearchCandidates(std::string_view searchPath, std::string_view name) {
    std::vector<std::string> candidates;
    for (;;) {
        const std::size_t colon = searchPath.find(':');
        const std::string_view entry = searchPath.substr(0, colon);
        // A trailing colon adds an empty last entry, so "/bin:" gives /bin/tool, then tool.
        candidates.push_back(entry.empty() ? std::string(name)
                                           : std::string(entry) + "/" + std::string(name));
        if (colon == std::string_view::npos) {
            return candidates;
        }
        searchPath.remove_prefix(colon + 1);
    }
}

}  // namespace marklaunch
