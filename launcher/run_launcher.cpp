#include "launcher/run_launcher.h"

#include <string>

#include "launcher/command_tail.h"
#include "launcher/date_time_text.h"
#include "launcher/executable_path.h"
#include "services/console/console_output.h"
#include "services/console/key_wait.h"
#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/file_output.h"
#include "services/process/run_and_wait.h"

namespace marklaunch {

namespace {

constexpr FileNumber kMarkerFile = 1;
constexpr char kMarkerSuffix[] = ".startingapp";
constexpr char kCreateFailed[] = "Fout bij aanmaken MarkerFile bestand";
constexpr char kDeleteFailed[] = "Fout bij verwijderen MarkerFile bestand";
// Show the window normally, and wait for the end.
constexpr std::uint16_t kRunOptions = 0x8001;
// The exit code of a run that did not end in a failed start: both error endings included.
constexpr int kEnded = 0;

void ShowLine(const std::string& text) {
    PrintText(text);
    PrintNewLine();
}

void ReportAndWaitForKey(const char* message) {
    ShowLine(message);
    SoundBeep();
    WaitForKey();
}

// The command, then the start's local date and time. The date is read before the time, so a
// start at midnight may pair the old day's date with the new day's time.
std::string MarkerContent(const std::string& commandTail) {
    std::string content = commandTail + "\r\n";
    content += DateText();
    content += " = ";
    content += TimeText();
    return content;
}

}  // namespace

int RunLauncher() {
    const std::string commandTail = GetCommandTail();
    const std::string markerPath = GetExecutablePath() + kMarkerSuffix;

    ClearError();
    OpenForOutput(kMarkerFile, markerPath);
    if (ErrorNumber() != 0) {
        ReportAndWaitForKey(kCreateFailed);
        return kEnded;
    }
    // Failures of writing and closing go unreported: the application starts all the same.
    WriteTextLine(kMarkerFile, MarkerContent(commandTail));
    CloseFile(kMarkerFile);
    ShowLine(markerPath);

    // A refused start ends like an application that ended at once; only the exit code may tell of
    // it, on the systems whose users expect that.
    ClearError();
    RunAndWait(commandTail, kRunOptions);
    const int result = ExitCodeOfStart(ErrorNumber());

    ClearError();
    DeleteFiles(markerPath);
    if (ErrorNumber() != 0) {
        ReportAndWaitForKey(kDeleteFailed);
    } else {
        SoundBeep();
    }
    return result;
}

}  // namespace marklaunch
