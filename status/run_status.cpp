#include "status/run_status.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include "marker/marker_path.h"
#include "services/console/standard_output.h"
#include "services/files/file_inspection.h"
#include "services/files/folder_listing.h"
#include "services/files/system_text.h"
#include "services/process/argument_rules.h"
#include "services/process/process_list.h"
#include "services/process/time_zone.h"
#include "status/status_decision.h"
#include "status/status_report.h"

namespace marklaunch {

namespace {

using std::chrono::milliseconds;
using Marker = StatusEvidence::Marker;

// How often a wait looks again where it cannot block on the launcher itself: a few times a
// second at most.
constexpr milliseconds kLookAgain{250};
// How long a launcher that has not started its application yet is looked at: between writing its
// marker and starting its application it does nothing else (a busy machine stretches that).
constexpr milliseconds kWriterStarts{3000};
// A command line that is not understood: as the usual tools end.
constexpr int kUsageError = 2;

struct Evaluation {
    StatusEvidence evidence;
    Verdict verdict;
    FileIdentity identity;
};

Marker MarkerOf(const FileLook& look) {
    switch (look.kind) {
        case FileLook::Kind::Missing:
            return Marker::Missing;
        case FileLook::Kind::Present:
            return Marker::Present;
        case FileLook::Kind::Link:
            return Marker::Link;
        case FileLook::Kind::Unreadable:
            return Marker::Unreadable;
        case FileLook::Kind::Inaccessible:
            return Marker::Inaccessible;
        case FileLook::Kind::Other:
            return Marker::Inaccessible;
    }
    return Marker::Inaccessible;
}

bool AnyStartedItsApplication(const ProgramProcesses& launchers) {
    return std::any_of(launchers.children.begin(), launchers.children.end(),
                       [](const std::optional<ProcessInfo>& child) { return child.has_value(); });
}

// Windows: a launcher without an application is at its key wait, or a moment past writing its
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

// Windows: the application that the marker's launcher started, when that launcher is gone: a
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
        evidence.survivingApplication = FindOrphan(command.front(), evidence.written);
        return;
    }
    if (const std::optional<ProcessInfo> orphan =
            FindOrphan(command.front(), std::numeric_limits<WallMicroseconds>::min())) {
        evidence.survivorInDoubt = "the marker's " + timesUntrusted +
                                   ", which cannot tell whether process " +
                                   std::to_string(orphan->id) + " is its application";
    }
}

// With a snapshot, every look at the processes is answered from it; without one, the system is
// asked afresh.
Evaluation Evaluate(const StatusPaths& paths, WallMicroseconds slack,
                    const ProcessSnapshot* processes = nullptr) {
    Evaluation evaluation;
    StatusEvidence& evidence = evaluation.evidence;
    const FileLook look = LookAtFile(paths.marker);
    evidence.marker = MarkerOf(look);
    evidence.problem = look.kind == FileLook::Kind::Other ? "not a plain file" : look.problem;
    evidence.text = ReadMarkerFromEnd(look.bytes);
    evidence.written = look.identity.written;
    evidence.slack = slack;
    evaluation.identity = look.identity;
    if (look.lockHolder) {
        evidence.lockHolder =
            (processes ? processes->Describe(*look.lockHolder) : DescribeProcess(*look.lockHolder))
                .value_or(ProcessInfo{*look.lockHolder, 0, 0, std::string{}});
    }
    evidence.lockHolderHidden = look.lockHolderHidden;
    const bool decided = evidence.lockHolder || evidence.lockHolderHidden ||
                         evidence.marker == Marker::Link || evidence.marker == Marker::Inaccessible;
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
    evaluation.verdict = Decide(evidence);
    return evaluation;
}

void PrintLine(std::FILE* out, const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

std::optional<ProcessInfo> ApplicationOf(const Evaluation& evaluation,
                                         const ProcessSnapshot* processes = nullptr) {
    if (evaluation.verdict.state != MarkerState::Running) {
        return std::nullopt;
    }
    // The application of a launcher that has gone.
    if (!evaluation.verdict.launcher) {
        return evaluation.verdict.application;
    }
    return processes ? processes->FindChild(*evaluation.verdict.launcher)
                     : FindChild(*evaluation.verdict.launcher);
}

std::string Describe(const Evaluation& evaluation, const StatusPaths& paths) {
    return DescribeVerdict(evaluation.verdict, evaluation.evidence, ApplicationOf(evaluation),
                           paths.marker);
}

int Report(const Evaluation& evaluation, const StatusPaths& paths, std::FILE* out) {
    PrintLine(out, Describe(evaluation, paths));
    return ExitCodeOf(evaluation.verdict.state);
}

// Waits while the state is running: on the launcher itself where the system allows, else by
// looking again a few times a second.
int WaitWhileRunning(const StatusOptions& options, const StatusPaths& paths, WallMicroseconds slack,
                     std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const Evaluation evaluation = Evaluate(paths, slack);
        if (evaluation.verdict.state != MarkerState::Running) {
            return Report(evaluation, paths, out);
        }
        std::optional<milliseconds> left;
        if (options.waitLimit) {
            left = *options.waitLimit - std::chrono::duration_cast<milliseconds>(
                                            std::chrono::steady_clock::now() - start);
            if (left->count() <= 0) {
                PrintLine(out, "still " + Describe(evaluation, paths));
                return kWaitTimedOut;
            }
        }
        WaitEnd end = WaitEnd::CannotWait;
        if (evaluation.verdict.launcher) {
            end = WaitForAnyEnd({*evaluation.verdict.launcher}, left);
        } else if (evaluation.verdict.application) {
            end = WaitForAnyEnd({*evaluation.verdict.application}, left);
        }
        if (end == WaitEnd::CannotWait) {
            std::this_thread::sleep_for(left ? std::min(*left, kLookAgain) : kLookAgain);
        }
    }
}

std::string RefusalText(Removal removal, const std::string& problem) {
    switch (removal) {
        case Removal::Link:
            return "a link stands in the marker's place";
        case Removal::Changed:
            return "the marker changed since it was read";
        case Removal::InUse:
            return "a launcher is writing the marker";
        case Removal::Kept:
            return "a launcher of that path started meanwhile";
        case Removal::Failed:
            return problem;
        case Removal::Removed:
        case Removal::Missing:
            break;
    }
    return {};
}

int RemoveStale(const StatusPaths& paths, WallMicroseconds slack, std::FILE* out) {
    const Evaluation first = Evaluate(paths, slack);
    const std::string line = Describe(first, paths);
    switch (first.verdict.state) {
        case MarkerState::NotRunning:
            PrintLine(out, line);
            return ExitCodeOf(MarkerState::NotRunning);
        case MarkerState::Running:
        case MarkerState::Unknown:
            PrintLine(out, "not removed, the marker is not stale: " + line);
            return ExitCodeOf(MarkerState::Stale);
        case MarkerState::Stale:
            break;
    }
    // Asked again at the last moment, while no launcher can start writing the marker.
    const auto stillStale = [&] {
        const Evaluation now = Evaluate(paths, slack);
        return now.verdict.state == MarkerState::Stale && now.identity == first.identity;
    };
    std::string problem;
    const Removal removal = RemoveIfUnchanged(paths.marker, first.identity, stillStale, problem);
    if (removal == Removal::Removed) {
        PrintLine(out, "removed " + line);
        return 0;
    }
    if (removal == Removal::Missing) {
        PrintLine(out, "not running: no marker " + OnOneLine(paths.marker));
        return ExitCodeOf(MarkerState::NotRunning);
    }
    PrintLine(out,
              "not removed, " + RefusalText(removal, problem) + ": " + OnOneLine(paths.marker));
    return ExitCodeOf(MarkerState::Stale);
}

#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
#else
constexpr char kFolderSeparator = '/';
#endif

std::optional<int> StartOffset(const ClockFields& clock) {
    return UtcOffsetMinutesAt(clock.year, clock.month, clock.day, clock.hour, clock.minute,
                              clock.second);
}

// One answer of a call for many: the report for programs and the line for people.
struct Answer {
    StatusReport report;
    std::string line;
};

Answer AnswerForMarker(const StatusPaths& paths, WallMicroseconds slack,
                       const ProcessSnapshot& processes) {
    const Evaluation evaluation = Evaluate(paths, slack, &processes);
    const std::optional<ProcessInfo> application = ApplicationOf(evaluation, &processes);
    return {
        MakeReport(paths, evaluation.verdict, evaluation.evidence, application, StartOffset),
        OnOneLine(paths.marker) + ": " +
            DescribeVerdict(evaluation.verdict, evaluation.evidence, application, paths.marker)};
}

// A folder answers for each marker in it, by name; a path that is no folder for itself.
void AnswerForPath(const std::string& path, WallMicroseconds slack,
                   const ProcessSnapshot& processes, std::vector<Answer>& answers) {
    const FolderListing listing = ListFolder(path, kMarkerSuffix);
    switch (listing.kind) {
        case FolderListing::Kind::NotAFolder:
            answers.push_back(AnswerForMarker(PathsFromArgument(path), slack, processes));
            return;
        case FolderListing::Kind::Failed:
            answers.push_back({UnlistedFolderReport(path, listing.problem),
                               OnOneLine(path) + ": unknown: the folder cannot be listed (" +
                                   listing.problem + ")"});
            return;
        case FolderListing::Kind::Folder:
            break;
    }
    if (listing.names.empty()) {
        answers.push_back(
            {EmptyFolderReport(path), OnOneLine(path) + ": not running: no marker in the folder"});
    }
    const bool separated = path.ends_with('/') || path.ends_with(kFolderSeparator);
    for (const std::string& name : listing.names) {
        const std::string marker = separated ? path + name : path + kFolderSeparator + name;
        answers.push_back(AnswerForMarker(PathsFromArgument(marker), slack, processes));
    }
}

// Many paths with one look at the processes: each answered in its order, a folder's markers in
// theirs; the exit status is that of the first that does not run.
int AnswerForMany(const StatusOptions& options, const std::vector<std::string>& paths,
                  WallMicroseconds slack, std::FILE* out) {
    const ProcessSnapshot processes = ProcessSnapshot::Take();
    std::vector<Answer> answers;
    for (const std::string& path : paths) {
        AnswerForPath(path, slack, processes, answers);
    }
    std::vector<StatusReport> reports;
    for (Answer& answer : answers) {
        reports.push_back(std::move(answer.report));
        if (options.format == StatusOptions::Format::Json) {
            PrintLine(out, JsonLine(reports.back(), DecodeSystemText));
        } else if (options.format == StatusOptions::Format::Text) {
            PrintLine(out, answer.line);
        }
    }
    if (options.format == StatusOptions::Format::Prometheus) {
        std::fputs(PrometheusText(reports, DecodeSystemText).c_str(), out);
        std::fflush(out);
    }
    return CombinedExitCode(reports);
}

}  // namespace

std::optional<int> AnswerWithoutStatus(const StatusOptions& options, const char* usage,
                                       const char* version) {
    using Action = StatusOptions::Action;
    switch (options.action) {
        case Action::Help:
            return AnswerOnStandardOutput("marklaunch-status", usage);
        case Action::Version:
            return AnswerOnStandardOutput("marklaunch-status", version);
        case Action::UsageError:
            std::fprintf(stderr, "marklaunch-status: %s\n", options.problem.c_str());
            std::fputs(usage, stderr);
            return kUsageError;
        case Action::Status:
            break;
    }
    return std::nullopt;
}

int RunStatus(const StatusOptions& options, const std::vector<std::string>& absolutePaths,
              WallMicroseconds slack, std::FILE* out) {
    if (absolutePaths.size() != 1 || options.format != StatusOptions::Format::Text ||
        (!options.wait && !options.removeStale &&
         ListFolder(absolutePaths.front(), kMarkerSuffix).kind !=
             FolderListing::Kind::NotAFolder)) {
        return AnswerForMany(options, absolutePaths, slack, out);
    }
    const StatusPaths paths = PathsFromArgument(absolutePaths.front());
    if (options.removeStale) {
        return RemoveStale(paths, slack, out);
    }
    if (options.wait) {
        return WaitWhileRunning(options, paths, slack, out);
    }
    return Report(Evaluate(paths, slack), paths, out);
}

}  // namespace marklaunch
