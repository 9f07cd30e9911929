#include "launcher/run_launcher.h"

#include <functional>
#include <string>

#include "launcher/command_tail.h"
#include "launcher/executable_path.h"
#include "launcher/local_clock.h"
#include "marker/marker_path.h"
#include "marker/marker_text.h"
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
constexpr char kCreateFailed[] = "Fout bij aanmaken MarkerFile bestand";
constexpr char kDeleteFailed[] = "Fout bij verwijderen MarkerFile bestand";
// What the two failures are called in the line that gives their reason.
constexpr char kProgramPrefix[] = "marklaunch: ";
constexpr char kCannotCreate[] = "cannot create the marker";
constexpr char kCannotDelete[] = "cannot delete the marker";
constexpr char kUnknownPath[] = "the path marklaunch was started under cannot be told";
// Show the window normally, and wait for the end.
constexpr std::uint16_t kRunOptions = 0x8001;
// The system's code for a file name that is too long.
constexpr std::uint32_t kNameTooLong = 206;
constexpr std::uint32_t kPathNotFound = 3;

// Linux says what failed, on which path and why, below the message on the terminal and on
// standard error whenever that is not the terminal (a log, cron's mail, the journal), so that
// whoever reads either knows what to mend. Windows shows its messages in the console only.
void ReportReason(const char* failure, const std::string& markerPath) {
#if defined(_WIN32)
    static_cast<void>(failure);
    static_cast<void>(markerPath);
#else
    const std::string subject = markerPath.empty() ? failure : failure + (" " + markerPath);
    const char* reason = markerPath.empty() ? kUnknownPath : FailureReason();
    PrintLine(kProgramPrefix + subject + ": " + reason);
    if (!StandardErrorIsTheConsole()) {
        PrintDiagnostic(subject, reason);
    }
#endif
}

void ReportAndWaitForKey(const char* message, const char* failure, const std::string& markerPath) {
    PrintLine(message);
    ReportReason(failure, markerPath);
    SoundBeep();
    WaitForKey();
}

// The command, then the start's local date and time. The date is read before the time, so a
// start at midnight may pair the old day's date with the new day's time.
std::string MarkerContentNow(const std::string& commandTail) {
    const std::string date = DateText();
    const std::string time = TimeText();
    return MarkerContent(commandTail, date, time);
}

// Opens the marker, recording a failure. The system may use only the first bytes of a name
// (255 on Windows); a marker whose name would be cut into the executable's own path is not opened
// at all; nor is it when the system had to cut the executable's path to fit its 260-byte buffer,
// since that path is then at least 259 bytes long.
// A launcher whose own path the system cannot tell (Linux) makes no marker at all, rather than one
// under a made-up name in whatever folder is current.
void OpenMarker(const std::string& executablePath, const std::string& markerPath) {
    if (executablePath.empty()) {
        RaiseError(MapSystemError(kPathNotFound));
        return;
    }
    if (!MarkerNameFits(executablePath, OpenedPathBytes(markerPath))) {
        RaiseError(MapSystemError(kNameTooLong));
        return;
    }
    OpenForOutput(kMarkerFile, markerPath);
}

}  // namespace

int RunLauncher(const RunHooks& hooks) {
    auto settle = [&] {
        if (hooks.markerSettled) {
            hooks.markerSettled();
        }
    };
    const std::string commandTail = GetCommandTail();
    const std::string executablePath = GetExecutablePath();
    const std::string markerPath = MarkerPathOf(executablePath);

    ClearError();
    OpenMarker(executablePath, markerPath);
    if (ErrorNumber() != 0) {
        settle();
        ReportAndWaitForKey(kCreateFailed, kCannotCreate, markerPath);
        EndAsTheRunEnded();
        return ExitCodeWithoutStart();
    }
    // Failures of writing and closing go unreported: the application starts all the same.
    WriteTextLine(kMarkerFile, MarkerContentNow(commandTail));
    CloseFile(kMarkerFile);
    // Set when an ending settled the marker inside a wait; then it is not deleted a second time.
    bool settledByEnding = false;
    if (hooks.markerWritten) {
        hooks.markerWritten([&] {
            ClearError();
            DeleteFiles(markerPath);
            if (ErrorNumber() == 0) {
                settledByEnding = true;
                settle();
            }
        });
    }
    PrintLine(markerPath);

    // A refused start ends like an application that ended at once; only the exit code may tell of
    // it, and of how the application ended, on the systems whose users expect that. What the
    // writing recorded is cleared first: a marker that could not be written does not make a
    // started program a refused one.
    ClearError();
    const bool endingCame = hooks.endingCame && hooks.endingCame();
    if (!endingCame) {
        RunAndWait(commandTail, kRunOptions);
    }
    const int result = ExitCodeOfStart(ErrorNumber());

    ClearError();
    if (!settledByEnding) {
        DeleteFiles(markerPath);
        settle();
    }
    if (ErrorNumber() != 0) {
        ReportAndWaitForKey(kDeleteFailed, kCannotDelete, markerPath);
    } else if (!endingCame && !settledByEnding) {
        SoundBeep();
    }
    EndAsTheRunEnded();
    return result;
}

}  // namespace marklaunch
