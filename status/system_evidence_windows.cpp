// What Windows shows of a marker's launcher: the processes of the launcher's exe and whether each
// has started its application, the application that a launcher which is gone left running, and
// whether the launcher's path leads to a file at all.
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "services/process/argument_rules.h"
#include "services/process/process_list.h"
#include "status/system_evidence.h"

namespace marklaunch {

namespace {

using std::chrono::milliseconds;
using Marker = StatusEvidence::Marker;

// How long a launcher that has not started its application yet is looked at: between writing its
// marker and starting its application it does nothing else (a busy machine stretches that).
constexpr milliseconds kWriterStarts{3000};

bool AnyStartedItsApplication(const ProgramProcesses& launchers) {
    return std::any_of(launchers.children.begin(), launchers.children.end(),
                       [](const std::optional<ProcessInfo>& child) { return child.has_value(); });
}

// A launcher without an application is at its key wait, or a moment past writing its
// marker and before starting its application: it is looked at again for a while before it is
// taken for the one that waits.
ProgramProcesses LookForTheWriter(ProgramProcesses launchers, const StatusPaths& paths) {
    for (milliseconds waited{0}; waited < kWriterStarts; waited += kLookAgain) {
        if (launchers.found.empty() || AnyStartedItsApplication(launchers)) {
            break;
        }
        std::this_thread::sleep_for(kLookAgain);
        launchers = FindProgramProcesses(paths.launcher);
    }
    return launchers;
}

// The application that the marker's launcher started, when that launcher is gone: a
// process of the command's program whose starter no longer runs, created after the marker was
// written (file times and process creation times are both the system's UTC clock there, to the
// same tick: no slack). Where the marker's time cannot be trusted, such a process leaves the
// answer in doubt.
void AddSurvivingApplication(StatusEvidence& evidence, const std::string& timesUntrusted) {
    if (!evidence.text.complete) {
        return;
    }
    const std::vector<std::string> command = SplitArguments(evidence.text.command);
    if (command.empty() || command.front().empty()) {
        return;
    }
    if (timesUntrusted.empty()) {
        evidence.survivor = FindOrphan(command.front(), evidence.written);
        return;
    }
    if (const std::optional<ProcessInfo> orphan =
            FindOrphan(command.front(), std::numeric_limits<WallMicroseconds>::min())) {
        evidence.survivorInDoubt = "the marker's " + timesUntrusted +
                                   ", which cannot tell whether process " +
                                   std::to_string(orphan->id) + " is its application";
    }
}

}  // namespace

void AddSystemEvidence(const StatusPaths& paths, const FileLook& look,
                       const ProcessSnapshot* processes, StatusEvidence& evidence) {
    const bool decided = evidence.marker == Marker::Link || evidence.marker == Marker::Inaccessible;
    if (!decided) {
        ProgramProcesses launchers = processes ? processes->FindProgram(paths.launcher)
                                               : FindProgramProcesses(paths.launcher);
        if (launchers.childrenListed && evidence.marker != Marker::Missing) {
            launchers = LookForTheWriter(std::move(launchers), paths);
            if (!AnyStartedItsApplication(launchers)) {
                AddSurvivingApplication(evidence, look.timesUntrusted);
            }
        }
        evidence.launchers = std::move(launchers.found);
        evidence.launchersComplete = launchers.complete;
        evidence.applications = std::move(launchers.children);
        evidence.writerByApplication = launchers.childrenListed;
    }
    // A path that leads to neither a marker nor a launcher is a mistyped one, not "not running".
    evidence.noLauncherFile = evidence.marker == Marker::Missing &&
                              LookAtFile(paths.launcher).kind == FileLook::Kind::Missing;
}

}  // namespace marklaunch
