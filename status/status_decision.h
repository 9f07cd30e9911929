// Which of the four states a marker is in, from what the system showed of it and of the
// processes, and the one line that says so. Pure: tested natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marker/marker_text.h"
#include "services/process/process_info.h"

namespace marklaunch {

// The exit codes are those that init scripts' status actions use.
enum class MarkerState { Running = 0, Stale = 1, NotRunning = 3, Unknown = 4 };

int ExitCodeOf(MarkerState state);

// A process started at `started` may have written a marker last written at `written` only when
// it started before that, give or take `slack` for the coarseness of the two clocks. A process
// started later (a launcher that found the marker taken, or a process that got a dead launcher's
// id) did not write it.
bool MayHaveWrittenMarker(WallMicroseconds started, WallMicroseconds written,
                          WallMicroseconds slack);

struct StatusEvidence {
    // Unreadable: there, with its time known, but its bytes may not be read by this user.
    // Inaccessible: whether it is there, or when it was written, cannot be told.
    enum class Marker { Missing, Present, Link, Unreadable, Inaccessible };
    Marker marker = Marker::Missing;
    // Why it could not be read, for Unreadable and Inaccessible.
    std::string problem;
    // Its bytes read from the end; incomplete when they could not be read.
    MarkerText text;
    WallMicroseconds written = 0;
    WallMicroseconds slack = 0;
    // A process that holds the lock that a running launcher keeps on its marker (Linux). Known
    // to hold it, so no start time applies.
    std::optional<ProcessInfo> lockHolder;
    // The lock is held by a process whose id this system does not show (another pid namespace).
    bool lockHolderHidden = false;
    // The processes started under the launcher's path that still run.
    std::vector<ProcessInfo> launchers;
    // False when some process that could be such a launcher could not be examined (another
    // user's, hidden by the system).
    bool launchersComplete = true;

    // Windows: the launcher that keeps the marker is told by what it started, never by clocks.
    // Beside each of `launchers`, by index, its application (its living child, created after it),
    // or nothing while it has started none: a launcher at its key wait after a failed create, or
    // one a moment before its start, did not write a marker that it would delete.
    bool writerByApplication = false;
    std::vector<std::optional<ProcessInfo>> applications;
    // Windows: the application that the marker's launcher started, still running after that
    // launcher has gone (ended outright while its application runs).
    std::optional<ProcessInfo> survivingApplication;
    // Windows: why a process that may be that application cannot be told from another (the
    // marker's time is not to be trusted); empty when nothing is in doubt.
    std::string survivorInDoubt;
};

struct Verdict {
    MarkerState state = MarkerState::Unknown;
    // The launcher that keeps the marker (Running).
    std::optional<ProcessInfo> launcher;
    // Launchers of the path that did not write the marker, or run without one.
    std::vector<ProcessInfo> others;
    // Running without a launcher: the application of the launcher that has gone.
    std::optional<ProcessInfo> application;
    std::string reason;
};

Verdict Decide(const StatusEvidence& evidence);

// The one line for people, without its line end:
//
//   running: launcher 812, application 815 (sleep), started 03-14-2024 = 09:05:07, command sleep 60
//   stale: started 03-14-2024 = 09:05:07, command sleep 60; the launcher that wrote
//       /srv/a.startingapp no longer runs
//   not running: no marker /srv/a.startingapp
//   unknown: the processes of other users are hidden from this user
std::string DescribeVerdict(const Verdict& verdict, const StatusEvidence& evidence,
                            const std::optional<ProcessInfo>& application,
                            std::string_view markerPath);

}  // namespace marklaunch
