// Process entry of the Linux marklaunch-status.
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "services/files/program_path.h"
#include "status/run_status.h"
#include "status/status_options.h"

namespace {

// Process start times are kept in clock ticks, file times to the coarse clock's tick: a
// launcher's start may be recorded up to a few hundredths of a second after it wrote its marker.
constexpr marklaunch::WallMicroseconds kClockSlack = 50'000;

// Printed on standard output for --help, and on standard error after the problem for a usage
// error, both by AnswerWithoutStatus.
constexpr char kUsage[] =
    "Usage: marklaunch-status [--json | --prometheus] PATH...\n"
    "  or:  marklaunch-status [--wait [SECONDS] | --remove-stale] PATH\n"
    "  or:  marklaunch-status --help | --version\n"
    "\n"
    "Tells whether the marker of a marklaunch launcher is live. PATH is the name the\n"
    "launcher is started under (a link such as /srv/apps/startapp1), its marker\n"
    "(/srv/apps/startapp1.startingapp) or a folder: each *.startingapp in it, by\n"
    "name (a link there is reported, never followed). One line on standard output\n"
    "for each says the state, the exit status too:\n"
    "\n"
    "  0  running      a launcher of that path runs and keeps the marker\n"
    "  1  stale        the marker is there, but the launcher that wrote it has ended\n"
    "  3  not running  there is no marker\n"
    "  4  unknown      this user cannot see what would decide it\n"
    "\n"
    "  --json            one JSON object a line for each, for programs (jq)\n"
    "  --prometheus      the textfile of a monitor's textfile collector\n"
    "  --wait [SECONDS]  wait while it runs, then answer 3 or 1; 124 when SECONDS\n"
    "                    (a number, may have a fraction) are over first\n"
    "  --remove-stale    delete the marker when, and only when, it is stale: 0 when\n"
    "                    it was removed, 3 when there was none, 1 when it was refused\n"
    "\n"
    "With several paths, or a folder, each line begins with the marker's path, and\n"
    "the exit status is 0 when every one runs, else that of the first that does not\n"
    "(a folder without markers: 3). Exit status 2 for a usage error.\n"
    "\n"
    "  marklaunch-status --json /srv/apps | jq -r 'select(.code != 0) | .marker'\n"
    "\n"
    "See marklaunch-status(1).\n";

// Joined at compile time, so MARKLAUNCH_VERSION must be defined by the build as a string literal.
constexpr char kVersion[] = "marklaunch-status " MARKLAUNCH_VERSION "\n";

// When getcwd fails (the folder was removed, or its path is longer than PATH_MAX), "/" is used
// instead, so relative paths are then resolved from the root.
std::string CurrentFolder() {
    std::array<char, PATH_MAX> buffer{};
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data())
                                                             : std::string("/");
}

}  // namespace

int main(int argc, char** argv) {
    // Only the arguments after the program's own name are parsed.
    const marklaunch::StatusOptions options =
        marklaunch::ParseStatusOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Help, version and usage errors end the program here with their own exit code, before any
    // path is looked at.
    if (const std::optional<int> answered =
            marklaunch::AnswerWithoutStatus(options, kUsage, kVersion)) {
        return *answered;
    }
    // The path as the launcher forms its own: absolute by its text alone, links kept.
    const std::string folder = CurrentFolder();
    // The current folder is read once, and every relative path is resolved against that same
    // folder.
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
        paths.push_back(marklaunch::AbsolutePath(folder, path));
    }
    // RunStatus picks the single answer, the wait, the removal or the many-path report from the
    // options, and writes every line to standard output with the 50 ms slack.
    return marklaunch::RunStatus(options, paths, kClockSlack, stdout);
}
