// Programs started the way a shell in a terminal window starts them (a session of their own, the
// terminal as controlling terminal and standard streams), or without any terminal at all.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal.h"

namespace marklaunch::native_tests {

struct StartSpec {
    std::vector<std::string> arguments;  // the argument vector, the program's own name first
    std::string file;                    // the file to run; the first argument when empty
    std::string folder;                  // the current folder
    Terminal* terminal = nullptr;        // none: no controlling terminal, streams on /dev/null
    // Descriptors to stand as standard input, output and error instead of the terminal.
    int input = -1;
    int output = -1;
    int error = -1;
    // NAME=VALUE, over this process's own; NAME alone: that variable unset.
    std::vector<std::string> environment;
    std::optional<uid_t> user;  // run as this user (and its group) instead
    // Signals the program finds ignored, as under nohup or in a background job without job control.
    std::vector<int> ignored;
    // The largest file the program may write (ulimit -f), in bytes; none: as this process's.
    std::optional<rlim_t> fileSizeLimit;
};

// A started program; one still running when its owner goes is killed with its process group.
class Process {
public:
    static Process Start(const StartSpec& spec);
    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    bool Running();
    // The wait status once the program has ended, or nothing when it runs past the patience.
    // The terminal keeps showing the output meanwhile.
    std::optional<int> Wait(std::chrono::milliseconds patience = kPatience);
    void Signal(int number) const;

private:
    Process(pid_t pid, Terminal* terminal) : pid_(pid), terminal_(terminal) {}
    bool Reap(int options);

    pid_t pid_ = -1;
    Terminal* terminal_ = nullptr;
    std::optional<int> status_;
};

// For failure messages: "exit 0", "signal 15".
std::string DescribeStatus(std::optional<int> status);

}  // namespace marklaunch::native_tests
