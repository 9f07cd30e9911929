// Process entry of the Linux marklaunch.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/command_tail.h"
#include "launcher/executable_path.h"
#include "launcher/installed_folder.h"
#include "launcher/launcher_options.h"
#include "launcher/run_launcher.h"
#include "services/console/console_output.h"
#include "services/console/standard_output.h"
#include "services/files/error_state.h"
#include "services/process/argument_rules.h"
#include "services/process/run_and_wait.h"

namespace {

using Action = marklaunch::LauncherOptions::Action;

// The services could not be given their per-thread state.
constexpr int kNoServiceState = 255;
// Started without a command: a usage error, as the usual tools end with one.
constexpr int kUsageError = 2;
// A mistyped option, or a start that would write the marker where it does not belong: nothing is
// started, with the status that env and timeout give when they cannot start anything.
constexpr int kNotStarted = 125;

constexpr char kUsage[] =
    "Usage: marklaunch [--] PROGRAM [ARGUMENT]...\n"
    "  or:  marklaunch --help | --version\n"
    "\n"
    "Runs PROGRAM with its arguments in this terminal and waits for it to end.\n"
    "While it runs, a marker file holds the command and the start time, so that\n"
    "other programs can tell that it runs: the name marklaunch was started under\n"
    "with .startingapp added (a link /srv/apps/startapp1 to marklaunch writes\n"
    "/srv/apps/startapp1.startingapp). Then the marker is deleted and the terminal\n"
    "bell rings. Start it through a link of your own, in a folder where you may\n"
    "create files: the installed marklaunch itself writes no marker.\n"
    "\n"
    "Options must come first; -- ends them, so that a PROGRAM whose name begins\n"
    "with - can be started (marklaunch -- -prog).\n"
    "\n"
    "Exit status: PROGRAM's own when it exited by itself, also after a signal that\n"
    "marklaunch passed on to it; 128+N when signal N killed it; 125 when the\n"
    "marker could not be created, an option is not known or marklaunch was started\n"
    "as the installed program itself (nothing was started), 126 when PROGRAM was\n"
    "found but could not be run, 127 when it was not found, 2 without PROGRAM, 255\n"
    "when marklaunch could not set itself up.\n"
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

// A mistyped option: said on standard error the way env says it, and nothing is started.
int RefuseOption(const std::string& problem) {
    const std::string text =
        "marklaunch: " + problem + "\nTry 'marklaunch --help' for more information.\n";
    std::fputs(text.c_str(), stderr);
    return kNotStarted;
}

// Started as the installed program (marklaunch from PATH, /usr/bin/marklaunch), the marker would
// be written beside it, into a system folder: never, for root either. Two lines say what to do.
int RefuseInstalledProgram() {
    const std::string installed = marklaunch::InstalledProgramPath();
    const std::string folder = installed.substr(0, installed.rfind('/'));
    const std::string text = "marklaunch: writes no marker into " + folder +
                             "; start it through a link of your own:\n"
                             "  ln -s " +
                             installed + " ~/kiosk/startapp1   (see marklaunch(1))\n";
    std::fputs(text.c_str(), stderr);
    return kNotStarted;
}

// The answer to a command line that is not a command, and its exit code.
int AnswerOptions(const marklaunch::LauncherOptions& options) {
    switch (options.action) {
        case Action::Help:
            return marklaunch::AnswerOnStandardOutput("marklaunch", kUsage);
        case Action::Version:
            return marklaunch::AnswerOnStandardOutput("marklaunch", kVersion);
        case Action::InvalidOption:
            return RefuseOption(options.problem);
        case Action::MissingCommand:
        case Action::Run:
            break;
    }
    std::fputs(kUsage, stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
    const marklaunch::LauncherOptions options = marklaunch::ParseLauncherOptions(arguments);
    if (options.action != Action::Run) {
        return AnswerOptions(options);
    }
    if (marklaunch::IsInInstalledFolder(marklaunch::GetExecutablePath())) {
        return RefuseInstalledProgram();
    }
    const int first = 1 + static_cast<int>(options.commandStart);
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
