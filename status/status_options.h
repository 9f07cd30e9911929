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
    // The launcher's path or its marker's path, as given.
    std::string path;
    // For a usage error: what was wrong, for the message.
    std::string problem;
};

// The arguments after the program's own name:
//
//   PATH                             the state
//   --wait [SECONDS] PATH            wait while it runs (SECONDS: digits, may have a fraction)
//   --wait=SECONDS PATH
//   --remove-stale PATH              delete the marker when it is stale
//   --help, --version                alone
//   -- PATH                          PATH may begin with '-'
//
// --wait takes the next argument as its limit only when it is a number and a path follows it.
// --wait and --remove-stale exclude each other; anything else is a usage error.
StatusOptions ParseStatusOptions(const std::vector<std::string>& arguments);

}  // namespace marklaunch
