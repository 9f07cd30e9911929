#include "launcher/run_launcher.h"

#include <functional>
#include <string>

#include "launcher/command_tail.h"
#include "launcher/date_time_text.h"
#include "launcher/executable_path.h"
#include "services/console/console_output.h"
#include "services/console/key_wait.h"
#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/file_output.h"
#include "services/files/system_errors.h"
#include "services/process/run_and_wait.h"

namespace marklaunch {

namespace {

constexpr FileNumber kMarkerFile = 1;
constexpr char kMarkerSuffix[] = ".startingapp";
// The suffix's dot and one byte after it.
constexpr std::size_t kLeastSuffixKept = 2;
constexpr char kCreateFailed[] = "Fout bij aanmaken MarkerFile bestand";
constexpr char kDeleteFailed[] = "Fout bij verwijderen MarkerFile bestand";
// Show the window normally, and wait for the end.
constexpr std::uint16_t kRunOptions = 0x8001;
// The exit code of a run that did not end in a failed start: both error endings included.
constexpr int kEnded = 0;
// The system's code for a file name that is too long.
constexpr std::uint32_t kNameTooLong = 206;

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

// Opens the marker, recording a failure. The system may use only the first bytes of a name
// (255 on Windows). A cut that leaves nothing of the suffix lands inside the executable's own
// path and names another file beside the executable ("marklaunch.ex" for "marklaunch.exe", or
// the executable itself), which the run would empty, overwrite and delete; so does a cut that
// leaves only the suffix's dot, since Windows drops the dots at the end of a name. Such a marker
// is not opened at all; nor is it when the system had to cut the executable's path to fit its
// 260-byte buffer, since that path is then at least 259 bytes long.
void OpenMarker(const std::string& executablePath, const std::string& markerPath) {
    if (OpenedPathBytes(markerPath) < executablePath.size() + kLeastSuffixKept) {
        RaiseError(MapSystemError(kNameTooLong));
        return;
    }
    OpenForOutput(kMarkerFile, markerPath);
}

}  // namespace

int RunLauncher(const std::function<void()>& markerSettled) {
    auto settle = [&] {
        if (markerSettled) {
            markerSettled();
        }
    };
    const std::string commandTail = GetCommandTail();
    const std::string executablePath = GetExecutablePath();
    const std::string markerPath = executablePath + kMarkerSuffix;

    ClearError();
    OpenMarker(executablePath, markerPath);
    if (ErrorNumber() != 0) {
        settle();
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
    settle();
    if (ErrorNumber() != 0) {
        ReportAndWaitForKey(kDeleteFailed);
    } else {
        SoundBeep();
    }
    return result;
}

}  // namespace marklaunch
