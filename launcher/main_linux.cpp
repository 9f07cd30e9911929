// Process entry of the Linux marklaunch.
#include <new>
#include <string>
#include <vector>

#include "launcher/command_tail.h"
#include "launcher/run_launcher.h"
#include "services/console/console_output.h"
#include "services/files/error_state.h"
#include "services/process/argument_rules.h"

namespace {

// The only exit code besides 0: the services could not be given their per-thread state.
constexpr int kNoServiceState = 255;

// The command tail: the arguments behind the launcher's own name as one would type them on
// Windows. It stays in place for the life of the process, as a system's command line does.
std::string g_commandTail;

}  // namespace

int main(int argc, char** argv) {
    marklaunch::InitConsole();
    try {
        if (argc > 1) {
            g_commandTail =
                marklaunch::QuoteArguments(std::vector<std::string>(argv + 1, argv + argc));
        }
    } catch (const std::bad_alloc&) {
        g_commandTail.clear();  // an empty command: the marker is written, nothing is started
    }
    marklaunch::SetCommandTailPosition(g_commandTail.c_str());

    int exitCode = kNoServiceState;
    {
        marklaunch::ServiceState serviceState;
        if (serviceState.ready()) {
            exitCode = marklaunch::RunLauncher();
        }
    }
    return exitCode;
}
