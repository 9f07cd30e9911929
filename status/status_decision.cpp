/*
 * Turns a StatusEvidence into a Verdict, and the Verdict into the one line shown to people. Decide
 * first settles the marker cases that need no process evidence: missing, link and inaccessible. It
 * hands a present or unreadable marker to one of three deciders: by locks, by which launcher has
 * started an application, or by launcher start times against the marker's write time. The last two
 * share Settled, which picks the state once a launcher may have been chosen. DescribeVerdict reads
 * the evidence again, both for the marker's content and for how the listed launchers are worded.
 */
#include "status/status_decision.h"

#include <algorithm>
#include <utility>

namespace marklaunch {

namespace {

using Marker = StatusEvidence::Marker;

// The reason Settled gives when launchersComplete is false, since a hidden process could be the
// marker's launcher.
constexpr char kHiddenProcesses[] = "the processes of other users are hidden from this user";

// Gives the id, then the name on one line in parentheses when one is known. Id 815 named sleep
// gives "815 (sleep)"; an unnamed 815 gives "815".
std::string ProcessText(const ProcessInfo& process) {
    std::string text = std::to_string(process.id);
    if (!process.name.empty()) {
        text += " (" + OnOneLine(process.name) + ")";
    }
    return text;
}

// Ids only, joined by a comma and a space: 812 and 830 give "812, 830". An empty list gives an
// empty string, so callers test for emptiness first.
std::string IdList(const std::vector<ProcessInfo>& processes) {
    std::string list;
    for (const ProcessInfo& process : processes) {
        list += (list.empty() ? "" : ", ") + std::to_string(process.id);
    }
    return list;
}

// "started S, command C", or why the marker's bytes are not shown.
std::string MarkerContentText(const StatusEvidence& evidence) {
    // Unreadable is tested before completeness, so the reading problem is reported rather than a
    // missing start time.
    if (evidence.marker == Marker::Unreadable) {
        return "marker not readable (" + evidence.problem + ")";
    }
    if (!evidence.text.complete) {
        return "marker without a start time";
    }
    return "started " + OnOneLine(evidence.text.start) + ", command " +
           OnOneLine(evidence.text.command);
}

// An Unknown verdict carrying only a reason; launcher, survivor and others stay empty.
Verdict Unknown(std::string reason) {
    Verdict verdict;
    verdict.state = MarkerState::Unknown;
    verdict.reason = std::move(reason);
    return verdict;
}

// Id 0 stands for a holder whose id is not shown, as uncheckedHolders records it, so it is never
// printed as process 0.
std::string HolderText(ProcessId id) {
    return id == 0 ? std::string("a process whose id is not shown")
                   : "process " + std::to_string(id);
}

// Linux: the launcher's lock, proved by its holder's program file; else the application's claim;
// else stale only when every lock was seen and none of them can be the launcher's.
Verdict DecideByLocks(const StatusEvidence& evidence) {
    Verdict verdict;
    // A holder proved to be the launcher wins over every later test.
    if (evidence.lockHolder) {
        verdict.state = MarkerState::Running;
        verdict.launcher = evidence.lockHolder;
        return verdict;
    }
    // Only the first unchecked holder is named and kept in undecidedBy, which may be 0. Such a
    // holder could be the launcher, so this test comes before any survivor or stale answer.
    if (!evidence.uncheckedHolders.empty()) {
        verdict = Unknown(HolderText(evidence.uncheckedHolders.front()) +
                          " holds a lock on the marker and cannot be checked by this user");
        verdict.undecidedBy = evidence.uncheckedHolders.front();
        return verdict;
    }
    if (!evidence.locksUnknown.empty()) {
        return Unknown(evidence.locksUnknown);
    }
    // With no launcher lock, a survivor that was seen still keeps the marker running.
    if (evidence.survivor) {
        verdict.state = MarkerState::Running;
        verdict.survivor = evidence.survivor;
        return verdict;
    }
    if (evidence.survivorUnseen) {
        return Unknown("the application may still run, but its process cannot be seen");
    }
    // A writer in the middle of writing blocks a stale answer. Stale is reached only when every
    // test above found nothing.
    if (evidence.beingWritten) {
        return Unknown("the marker is being written");
    }
    verdict.state = MarkerState::Stale;
    return verdict;
}

// Once the launchers of the path have been told apart: running while the marker's launcher, or
// the application it left, runs; stale only when nothing that could keep it went unseen.
Verdict Settled(Verdict verdict, const StatusEvidence& evidence) {
    // Keeps the others that the caller collected and sets only state, survivor and reason. A
    // chosen launcher wins, then a survivor. Hidden launchers are tested before survivorInDoubt,
    // so kHiddenProcesses is the reason when both apply.
    if (verdict.launcher) {
        verdict.state = MarkerState::Running;
    } else if (evidence.survivor) {
        verdict.state = MarkerState::Running;
        verdict.survivor = evidence.survivor;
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

// Windows: the launcher that keeps the marker is one that has started its application; the
// others wait at a key (or are a moment before their start). Without one, the application of a
// launcher that is gone keeps the marker running.
Verdict DecideByApplication(const StatusEvidence& evidence) {
    Verdict verdict;
    // Takes the first launcher, in vector order, whose application slot holds a process; an index
    // past the end of applications counts as none started. Example: launchers 812 and 830 with
    // applications {none, 915} give launcher 830 and others 812. Any later launcher goes to others
    // even if it has started one.
    for (std::size_t at = 0; at < evidence.launchers.size(); ++at) {
        const bool started = at < evidence.applications.size() && evidence.applications[at];
        if (!verdict.launcher && started) {
            verdict.launcher = evidence.launchers[at];
        } else {
            verdict.others.push_back(evidence.launchers[at]);
        }
    }
    return Settled(std::move(verdict), evidence);
}

// The processes of the launcher's path, by start time: only where nothing better is known.
Verdict DecideByProcesses(const StatusEvidence& evidence) {
    Verdict verdict;
    // Takes the first launcher, in vector order, that started no later than written plus slack.
    // Each one after it, and each that started too late, goes to others. Example: with written
    // 1000 and slack 50, a launcher started at 1040 qualifies and one started at 1060 does not.
    for (const ProcessInfo& launcher : evidence.launchers) {
        if (!verdict.launcher &&
            MayHaveWrittenMarker(launcher.started, evidence.written, evidence.slack)) {
            verdict.launcher = launcher;
        } else {
            verdict.others.push_back(launcher);
        }
    }
    return Settled(std::move(verdict), evidence);
}

}  // namespace

// The enumerators' values are the exit codes themselves: 0, 1, 3 and 4.
int ExitCodeOf(MarkerState state) {
    return static_cast<int>(state);
}

bool MayHaveWrittenMarker(WallMicroseconds started, WallMicroseconds written,
                          WallMicroseconds slack) {
    // Equality counts. With written 5'000'000 and slack 2'000'000, a start at 7'000'000 may have
    // written the marker, and one at 7'000'001 did not.
    return started <= written + slack;
}

Verdict Decide(const StatusEvidence& evidence) {
    switch (evidence.marker) {
        // A missing marker needs no process evidence. With no file at the launcher's path either,
        // it is unknown; otherwise it is not running, and each seen launcher is listed as running
        // without a marker.
        case Marker::Missing: {
            if (evidence.noLauncherFile) {
                return Unknown("no such launcher");
            }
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
        // An unreadable marker is decided like a present one; its unread bytes only change the
        // content text in DescribeVerdict.
        case Marker::Present:
        case Marker::Unreadable:
            break;
    }
    if (evidence.authority == StatusEvidence::Authority::Locks) {
        return DecideByLocks(evidence);
    }
    // Outside lock authority, writerByApplication picks between the rule by started application
    // and the rule by start time.
    return evidence.writerByApplication ? DecideByApplication(evidence)
                                        : DecideByProcesses(evidence);
}

std::string DescribeVerdict(const Verdict& verdict, const StatusEvidence& evidence,
                            const std::optional<ProcessInfo>& application,
                            std::string_view markerPath) {
    const std::string marker = OnOneLine(markerPath);
    std::string line;
    switch (verdict.state) {
        case MarkerState::Running:
            line = "running: launcher ";
            if (verdict.launcher) {
                // Beside a chosen launcher, the application shown is the caller's `application`,
                // not verdict.survivor. Settled fills survivor only when no launcher was chosen.
                line += ProcessText(*verdict.launcher) + ", application ";
                line += application ? ProcessText(*application) : "not seen";
            } else {
                line += "gone, application ";
                line += verdict.survivor ? ProcessText(*verdict.survivor) : "not seen";
            }
            line += ", " + MarkerContentText(evidence);
            break;
        case MarkerState::Stale:
            line = "stale: " + MarkerContentText(evidence) + "; the launcher that wrote " + marker +
                   " no longer runs";
            // The others here are launchers Settled did not choose, so the wording follows
            // whichever rule excluded them.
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
            // The reason comes first, and the marker path last after a comma.
            line = "unknown: " + verdict.reason + ", " + marker;
            break;
    }
    return line;
}

}  // namespace marklaunch
