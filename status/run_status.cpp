#include "status/run_status.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "marker/marker_path.h"
#include "services/console/standard_output.h"
#include "services/files/file_inspection.h"
#include "services/files/folder_listing.h"
#include "services/files/system_text.h"
#include "services/process/process_list.h"
#include "services/process/time_zone.h"
#include "status/status_decision.h"
#include "status/status_report.h"
#include "status/system_evidence.h"

namespace marklaunch {

namespace {

using std::chrono::milliseconds;
using Marker = StatusEvidence::Marker;

// How long a marker that is being written is waited for, and how often it is looked at meanwhile.
constexpr milliseconds kWriterPatience{2000};
constexpr milliseconds kWriterLookAgain{20};
// How often a marker is judged stale, and found changed after, before the answer is unknown.
constexpr int kJudgements = 3;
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

// With a snapshot, every look at the processes is answered from it; without one, the system is
// asked afresh (Windows; on Linux the marker's locks are asked, and their holders, afresh).
Evaluation EvaluateOnce(const StatusPaths& paths, WallMicroseconds slack,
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
    AddSystemEvidence(paths, look, processes, evidence);
    evaluation.verdict = Decide(evidence);
    return evaluation;
}

// A marker held for writing is looked at again until the writer is done, for a moment at most:
// a launcher writes its marker at once.
Evaluation EvaluateWritten(const StatusPaths& paths, WallMicroseconds slack,
                           const ProcessSnapshot* processes = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Evaluation evaluation = EvaluateOnce(paths, slack, processes);
        if (!evaluation.evidence.beingWritten || evaluation.verdict.state != MarkerState::Unknown ||
            std::chrono::steady_clock::now() - start >= kWriterPatience) {
            return evaluation;
        }
        std::this_thread::sleep_for(kWriterLookAgain);
    }
}

// Whether the marker is still the file, unchanged, that an evaluation read.
bool StillTheSame(const StatusPaths& paths, const Evaluation& evaluation) {
    const FileLook look = LookAtFile(paths.marker);
    return MarkerOf(look) == evaluation.evidence.marker && look.identity == evaluation.identity;
}

// Stale is the answer others act on, so it stands only when the launchers were looked for after
// the marker was read and the marker is still that file afterwards: a launcher that ended in
// between deleted its marker (not running), one that started in between wrote it anew. A
// snapshot of the processes was taken before the marker was read and cannot tell of a launcher
// started since: the processes are asked afresh. A marker that keeps changing is unknown.
Evaluation Evaluate(const StatusPaths& paths, WallMicroseconds slack,
                    const ProcessSnapshot* processes = nullptr) {
    Evaluation evaluation = EvaluateWritten(paths, slack, processes);
    for (int judged = 1; evaluation.verdict.state == MarkerState::Stale; ++judged) {
        if (!processes && StillTheSame(paths, evaluation)) {
            break;
        }
        if (judged == kJudgements) {
            evaluation.verdict = Verdict{};
            evaluation.verdict.state = MarkerState::Unknown;
            evaluation.verdict.reason = "the marker changed each time it was looked at";
            break;
        }
        processes = nullptr;
        evaluation = EvaluateWritten(paths, slack);
    }
    return evaluation;
}

void PrintLine(std::FILE* out, const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// The application is named only while it runs: a launcher that is stopped does not collect its
// ended application, which the system then still lists.
std::optional<ProcessInfo> ApplicationOf(const Evaluation& evaluation,
                                         const ProcessSnapshot* processes = nullptr) {
    if (evaluation.verdict.state != MarkerState::Running) {
        return std::nullopt;
    }
    if (!evaluation.verdict.launcher) {
        return evaluation.verdict.survivor;  // the application that outlived its launcher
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

// The process whose end may change the answer: the launcher, the application it left, or a lock
// holder that cannot be checked.
std::optional<ProcessInfo> WhomToWaitFor(const Verdict& verdict) {
    if (verdict.launcher) {
        return verdict.launcher;
    }
    if (verdict.survivor) {
        return verdict.survivor;
    }
    if (verdict.undecidedBy && *verdict.undecidedBy != 0) {
        return DescribeProcess(*verdict.undecidedBy)
            .value_or(ProcessInfo{*verdict.undecidedBy, 0, 0, std::string{}});
    }
    return std::nullopt;
}

bool MayStillRun(const Verdict& verdict) {
    return verdict.state == MarkerState::Running ||
           (verdict.state == MarkerState::Unknown && verdict.undecidedBy);
}

// Waits while the state is running (or undecided while a lock holder runs): on that process
// itself where the system allows, else by looking again a few times a second. Never in a tight
// loop: a wait that returns at once without the answer changing is followed by a pause.
int WaitWhileRunning(const StatusOptions& options, const StatusPaths& paths, WallMicroseconds slack,
                     std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const Evaluation evaluation = Evaluate(paths, slack);
        if (!MayStillRun(evaluation.verdict)) {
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
        const auto waitStarted = std::chrono::steady_clock::now();
        WaitEnd end = WaitEnd::CannotWait;
        if (const std::optional<ProcessInfo> process = WhomToWaitFor(evaluation.verdict)) {
            end = WaitForAnyEnd({*process}, left);
        }
        const bool blocked = std::chrono::steady_clock::now() - waitStarted >= kLookAgain;
        if (end == WaitEnd::CannotWait || (end == WaitEnd::Ended && !blocked)) {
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
            return "the marker is no longer stale (a launcher of that path started meanwhile)";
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
            PrintLine(out, "not removed, the marker is not stale: " + line);
            return ExitCodeOf(MarkerState::Stale);
        case MarkerState::Unknown:
            PrintLine(out, "not removed, the marker is not proved stale: " + line);
            return ExitCodeOf(MarkerState::Stale);
        case MarkerState::Stale:
            break;
    }
    // Asked again at the last moment, while no launcher can start writing the marker: a
    // launcher that started since the first look is seen now, by its lock.
    const auto stillStale = [&] {
        return EvaluateOnce(paths, slack).verdict.state == MarkerState::Stale;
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
