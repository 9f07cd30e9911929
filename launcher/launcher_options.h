#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marklaunch {

// What the Linux launcher makes of its arguments (those behind its own name), as env takes its
// own: --help and --version (or an unambiguous start of either, --he) answer, whatever follows;
// "--" ends the options, and the command is what follows it; any other first argument that
// begins with "-" is a usage error, so that a mistyped option starts nothing. A lone "-" is a
// command, as getopt leaves it. No argument, or "--" alone, is the usage error of a missing
// command.
struct LauncherOptions {
    enum class Action { Run, Help, Version, MissingCommand, InvalidOption };
    Action action = Action::MissingCommand;
    // Run: the index of the command's first argument.
    std::size_t commandStart = 0;
    // InvalidOption: the line that says what was wrong, without the program's name
    // ("invalid option -- 'h'").
    std::string problem;
};

LauncherOptions ParseLauncherOptions(const std::vector<std::string_view>& arguments);

}  // namespace marklaunch
