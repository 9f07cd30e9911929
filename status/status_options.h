// The command line of marklaunch-status. Pure: tested natively.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace marklaunch {

struct StatusOptions {
    enum class Action { Status, Help, Version, UsageError };
    Action action = Action::UsageError;
    // --wait: wait while it runs; with a limit when SECONDS was given.
    bool wait = false;
    std::optional<std::chrono::milliseconds> waitLimit;
    // --remove-stale: delete a stale marker.
    bool removeStale = false;
    // How the answer is written: a line for people, JSON Lines, or the exposition format of a
    // monitor's textfile collector.
    enum class Format { Text, Json, Prometheus };
    Format format = Format::Text;
    // Launchers' paths, their markers' paths or folders of markers, as given, in order.
    std::vector<std::string> paths;
    // For a usage error: what was wrong, for the message.
    std::string problem;
};

// The arguments after the program's own name:
//
//   PATH...                          the state of each (a folder: of each marker in it)
//   --json PATH...                   as JSON Lines
//   --prometheus PATH...             as a textfile for a monitor
//   --wait [SECONDS] PATH            wait while it runs (SECONDS: digits, may have a fraction)
//   --wait=SECONDS PATH
//   --remove-stale PATH              delete the marker when it is stale
//   --help, --version                alone
//   -- PATH                          PATH may begin with '-'
//
// --wait takes the next argument as its limit only when it is a number and a path follows it.
// --wait and --remove-stale exclude each other and the formats, and take one path; --json and
// --prometheus exclude each other; anything else is a usage error.
StatusOptions ParseStatusOptions(const std::vector<std::string>& arguments);

}  // namespace marklaunch
