// Process entry of the Linux marklaunch.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/command_tail.h"
#include "launcher/run_launcher.h"
#include "services/console/console_output.h"
#include "services/console/standard_output.h"
#include "services/files/error_state.h"
#include "services/process/argument_rules.h"
#include "services/process/run_and_wait.h"

namespace {

// The services could not be given their per-thread state.
constexpr int kNoServiceState = 255;
// Started without a command: a usage error, as the usual tools end with one.
constexpr int kUsageError = 2;
// Ends the options: what follows is the command, even when it looks like an option.
constexpr std::string_view kEndOfOptions = "--";

constexpr char kUsage[] =
    "Usage: marklaunch [--] PROGRAM [ARGUMENT]...\n"
    "  or:  marklaunch --help | --version\n"
    "\n"
    "Runs PROGRAM with its arguments in this terminal and waits for it to end.\n"
    "While it runs, a marker file holds the command and the start time, so that\n"
    "other programs can tell that it runs: the name marklaunch was started under\n"
    "with .startingapp added (a link /srv/apps/startapp1 to marklaunch writes\n"
    "/srv/apps/startapp1.startingapp). Then the marker is deleted and the terminal\n"
    "bell rings.\n"
    "\n"
    "Exit status: PROGRAM's own when it exited by itself, also after a signal that\n"
    "marklaunch passed on to it; 128+N when signal N killed it; 125 when the\n"
    "marker could not be created (nothing was started), 126 when PROGRAM was found\n"
    "but could not be run, 127 when it was not found, 2 without PROGRAM, 255 when\n"
    "marklaunch could not set itself up.\n"
    "SIGINT, SIGQUIT, SIGTERM and SIGHUP never leave the marker behind: one that\n"
    "comes before PROGRAM starts means nothing is started; SIGTERM and SIGHUP are\n"
    "passed on to PROGRAM, Ctrl+C is PROGRAM's; when a signal killed PROGRAM,\n"
    "marklaunch ends by the first one it passed on, or by that SIGINT or SIGQUIT.\n"
    "\n"
    "See marklaunch(1) for the marker's format, the messages and the deployment.\n";

constexpr char kVersion[] = "marklaunch " MARKLAUNCH_VERSION "\n";

// The command tail: the arguments behind the launcher's own name as one would type them on
// Windows. It stays in place for the life of the process, as a system's command line does.
std::string g_commandTail;

// The answer to a command line that is not a command: the exit code, or nothing for a command.
// Only a lone --help or --version is an option, so that any program, even one named like an
// option (./--help), can still be started with arguments of its own.
std::optional<int> AnswerNonCommand(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        return marklaunch::AnswerOnStandardOutput("marklaunch", kUsage);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        return marklaunch::AnswerOnStandardOutput("marklaunch", kVersion);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // "--" first: the rest is the command, whatever it looks like ("-- --help" starts --help).
    const bool optionsEnded = argc >= 2 && std::string_view(argv[1]) == kEndOfOptions;
    const int first = optionsEnded ? 2 : 1;
    if (!optionsEnded) {
        if (const std::optional<int> answered = AnswerNonCommand(argc, argv)) {
            return *answered;
        }
    } else if (argc == first) {
        return *AnswerNonCommand(1, argv);  // "--" and no command: the usage error
    }
    marklaunch::InitConsole();
    try {
        g_commandTail =
            marklaunch::QuoteArguments(std::vector<std::string>(argv + first, argv + argc));
    } catch (const std::bad_alloc&) {
        g_commandTail.clear();  // an empty command: the marker is written, nothing is started
    }
    marklaunch::SetCommandTailPosition(g_commandTail.c_str());

    int exitCode = kNoServiceState;
    {
        marklaunch::ServiceState serviceState;
        if (serviceState.ready()) {
            // Before the marker exists, so that no termination signal can leave it behind.
            marklaunch::TakeTerminationSignals();
            exitCode = marklaunch::RunLauncher();
        }
    }
    return exitCode;
}
