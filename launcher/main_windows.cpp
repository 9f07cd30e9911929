// Process entry of marklaunch.exe.
#include <utility>

#include "launcher/command_tail.h"
#include "launcher/outside_endings.h"
#include "launcher/run_launcher.h"
#include "platform/startup_hardening.h"
#include "platform/windows_calls.h"
#include "services/console/console_output.h"
#include "services/files/error_state.h"

namespace {

// The only exit code besides 0: the services could not be given their per-thread state.
constexpr UINT kNoServiceState = 255;

}  // namespace

int main() {
    // Before CoInitialize or anything else that may load a DLL by name.
    marklaunch::LoadDllsFromSystem32Only();
    win::CoInitialize(nullptr);
    marklaunch::InitConsole();
    marklaunch::SetCommandTailPosition(marklaunch::SkipProgramName(win::GetCommandLineA()));

    UINT exitCode = kNoServiceState;
    {
        // To the end of the run: Ctrl+C and Ctrl+Break are the application's, and the console's
        // close and the session's end wait for the marker. On this thread, which owns its window.
        const marklaunch::OutsideEndings outsideEndings;
        marklaunch::ServiceState serviceState;
        if (serviceState.ready()) {
            marklaunch::RunHooks hooks;
            hooks.markerSettled = [&] { outsideEndings.MarkerSettled(); };
            hooks.endingCame = [&] { return outsideEndings.EndingCame(); };
            hooks.markerWritten = [&](marklaunch::SettleNow settleNow) {
                outsideEndings.MarkerWritten(std::move(settleNow));
            };
            exitCode = static_cast<UINT>(marklaunch::RunLauncher(hooks));
        }
    }
    win::CoUninitialize();
    win::ExitProcess(exitCode);
}
