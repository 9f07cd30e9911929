#include "status/status_decision.h"

#include <algorithm>

namespace marklaunch {

namespace {

using Marker = StatusEvidence::Marker;

constexpr char kHiddenProcesses[] = "the processes of other users are hidden from this user";

std::string ProcessText(const ProcessInfo& process) {
    std::string text = std::to_string(process.id);
    if (!process.name.empty()) {
        text += " (" + OnOneLine(process.name) + ")";
    }
    return text;
}

std::string IdList(const std::vector<ProcessInfo>& processes) {
    std::string list;
    for (const ProcessInfo& process : processes) {
        list += (list.empty() ? "" : ", ") + std::to_string(process.id);
    }
    return list;
}

// "started S, command C", or why the marker's bytes are not shown.
std::string MarkerContentText(const StatusEvidence& evidence) {
    if (evidence.marker == Marker::Unreadable) {
        return "marker not readable (" + evidence.problem + ")";
    }
    if (!evidence.text.complete) {
        return "marker without a start time";
    }
    return "started " + OnOneLine(evidence.text.start) + ", command " +
           OnOneLine(evidence.text.command);
}

// Windows: the launcher that keeps the marker is one that has started its application; the
// others wait at a key (or are a moment before their start). Without one, the application of a
// launcher that is gone keeps the marker running.
Verdict DecideByApplication(const StatusEvidence& evidence) {
    Verdict verdict;
    for (std::size_t at = 0; at < evidence.launchers.size(); ++at) {
        const bool started = at < evidence.applications.size() && evidence.applications[at];
        if (!verdict.launcher && started) {
            verdict.launcher = evidence.launchers[at];
        } else {
            verdict.others.push_back(evidence.launchers[at]);
        }
    }
    if (verdict.launcher) {
        verdict.state = MarkerState::Running;
    } else if (evidence.survivingApplication) {
        verdict.state = MarkerState::Running;
        verdict.application = evidence.survivingApplication;
    } else if (!evidence.launchersComplete) {
        verdict.state = MarkerState::Unknown;
        verdict.reason = kHiddenProcesses;
    } else if (!evidence.survivorInDoubt.empty()) {
        verdict.state = MarkerState::Unknown;
        verdict.reason = evidence.survivorInDoubt;
    } else {
        verdict.state = MarkerState::Stale;
    }
    return verdict;
}

Verdict DecideForMarker(const StatusEvidence& evidence) {
    if (evidence.writerByApplication) {
        return DecideByApplication(evidence);
    }
    Verdict verdict;
    if (evidence.lockHolder || evidence.lockHolderHidden) {
        verdict.state = MarkerState::Running;
        verdict.launcher = evidence.lockHolder;
        return verdict;
    }
    for (const ProcessInfo& launcher : evidence.launchers) {
        if (!verdict.launcher &&
            MayHaveWrittenMarker(launcher.started, evidence.written, evidence.slack)) {
            verdict.launcher = launcher;
        } else {
            verdict.others.push_back(launcher);
        }
    }
    if (verdict.launcher) {
        verdict.state = MarkerState::Running;
    } else if (!evidence.launchersComplete) {
        verdict.state = MarkerState::Unknown;
        verdict.reason = kHiddenProcesses;
    } else {
        verdict.state = MarkerState::Stale;
    }
    return verdict;
}

}  // namespace

int ExitCodeOf(MarkerState state) {
    return static_cast<int>(state);
}

bool MayHaveWrittenMarker(WallMicroseconds started, WallMicroseconds written,
                          WallMicroseconds slack) {
    return started <= written + slack;
}

Verdict Decide(const StatusEvidence& evidence) {
    switch (evidence.marker) {
        case Marker::Missing: {
            Verdict verdict;
            verdict.state = MarkerState::NotRunning;
            verdict.others = evidence.launchers;
            return verdict;
        }
        case Marker::Link: {
            Verdict verdict;
            verdict.state = MarkerState::Unknown;
            verdict.reason = "a link stands in the marker's place";
            return verdict;
        }
        case Marker::Inaccessible: {
            Verdict verdict;
            verdict.state = MarkerState::Unknown;
            verdict.reason = "the marker cannot be looked at (" + evidence.problem + ")";
            return verdict;
        }
        case Marker::Present:
        case Marker::Unreadable:
            break;
    }
    return DecideForMarker(evidence);
}

std::string DescribeVerdict(const Verdict& verdict, const StatusEvidence& evidence,
                            const std::optional<ProcessInfo>& application,
                            std::string_view markerPath) {
    const std::string marker = OnOneLine(markerPath);
    std::string line;
    switch (verdict.state) {
        case MarkerState::Running:
            if (!verdict.launcher && verdict.application) {
                line = "running: launcher gone, application " + ProcessText(*verdict.application);
                line += ", " + MarkerContentText(evidence);
                break;
            }
            line = "running: launcher ";
            line += verdict.launcher ? ProcessText(*verdict.launcher) : "(id not shown)";
            line += ", application ";
            line += application ? ProcessText(*application) : "not seen";
            line += ", " + MarkerContentText(evidence);
            break;
        case MarkerState::Stale:
            line = "stale: " + MarkerContentText(evidence) + "; the launcher that wrote " + marker +
                   " no longer runs";
            if (!verdict.others.empty()) {
                line += "; launcher " + IdList(verdict.others) +
                        (evidence.writerByApplication
                             ? " of that path runs without having started an application"
                             : " of that path started after the marker was written");
            }
            break;
        case MarkerState::NotRunning:
            line = "not running: no marker " + marker;
            if (!verdict.others.empty()) {
                line += "; launcher " + IdList(verdict.others) + " of that path runs without one";
            }
            break;
        case MarkerState::Unknown:
            line = "unknown: " + verdict.reason + ", " + marker;
            break;
    }
    return line;
}

}  // namespace marklaunch
