// How the Linux launcher forms its own path from the name it was started under. Pure: tested
// natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marklaunch {

// The path made absolute against the current folder, and cleaned by its text alone: "." segments
// and repeated slashes go. ".." stays, as does every symbolic link: the name the program was
// started under is what counts, and ".." after a linked folder leads elsewhere than its text says.
//
//   /usr/bin/tool       (any folder)  ->  /usr/bin/tool
//   ./startapp1         /home/a       ->  /home/a/startapp1
//   bin//./tool         /home/a/      ->  /home/a/bin/tool
//   ../b/tool           /home/a       ->  /home/a/../b/tool
std::string AbsolutePath(std::string_view currentFolder, std::string_view path);

// Where a shell looks for a command name without a slash, in order: each entry of the search
// path joined with the name. An empty entry stands for the current folder.
//
//   /usr/bin:/bin   tool  ->  /usr/bin/tool, /bin/tool
//   :/bin           tool  ->  tool, /bin/tool
std::vector<std::string> SearchCandidates(std::string_view searchPath, std::string_view name);

}  // namespace marklaunch
