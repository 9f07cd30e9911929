// Which of the four states a marker is in, from what the system showed of it and of the
// processes, and the one line that says so. Pure: tested natively.
//
// THE RULE: RIGHT OR UNKNOWN. Every answer is one this program can prove from what it was shown;
// where it cannot prove one, it answers unknown (4) and says why. Above all "stale" is never a
// guess, since it is the answer others act on: --remove-stale deletes only a marker proved stale,
// asked again at the last moment. Each decision below follows it:
//   - running needs a process proved to be the launcher (it holds the launcher's lock on this
//     very marker and runs the launcher's program file, by device and inode; on Windows a
//     process of the launcher's image file started before the marker was written), or the
//     application that a launcher left behind, holding its claim on the marker;
//   - stale needs proof that no such process exists: the marker's locks all seen and none of
//     them a launcher's or an application's (Linux), or every process that could be one looked
//     at (Windows);
//   - whatever could be either (a lock holder that cannot be checked, hidden processes, no
//     /proc to look in) is unknown, never running or stale by default.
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
    // No file at the launcher's path either: the path leads to no launcher at all (a typo, an
    // empty variable), which is not "not running".
    bool noLauncherFile = false;

    // Linux: the marker's locks are the authority. How the launcher's and the application's
    // locks were found; Processes where the launchers are looked for among the processes
    // (Windows).
    enum class Authority { Processes, Locks };
    Authority authority = Authority::Processes;
    // Locks: a holder of the launcher's lock that runs the launcher's program file.
    std::optional<ProcessInfo> lockHolder;
    // Locks: holders of a lock on the launcher's bytes that could not be checked (another user's
    // process, hidepid, another namespace, no /proc); 0 for one whose id is not shown.
    std::vector<ProcessId> uncheckedHolders;
    // Locks: why the locks could not be told at all (no /proc while something holds a lock);
    // empty when they could.
    std::string locksUnknown;
    // Locks: someone holds the writers' lock, which a launcher holds for the moment of writing.
    bool beingWritten = false;

    // The application that a launcher started, still running after its launcher has gone
    // (Linux: it holds the claim on the marker; Windows: a child of the launcher by id and time).
    std::optional<ProcessInfo> survivor;
    // A claim is held but its holder could not be seen (Linux).
    bool survivorUnseen = false;

    // Processes: the processes started under the launcher's path that still run.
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
    // Windows: why a process that may be that application cannot be told from another (the
    // marker's time is not to be trusted); empty when nothing is in doubt.
    std::string survivorInDoubt;
};

struct Verdict {
    MarkerState state = MarkerState::Unknown;
    // The launcher that keeps the marker (Running).
    std::optional<ProcessInfo> launcher;
    // The application whose launcher has gone (Running without a launcher).
    std::optional<ProcessInfo> survivor;
    // Launchers of the path that did not write the marker, or run without one.
    std::vector<ProcessInfo> others;
    std::string reason;
    // Unknown, but a process holds what may be the launcher's lock: the answer may become known
    // when it ends (what --wait waits for); 0 when its id is not shown.
    std::optional<ProcessId> undecidedBy;
};

Verdict Decide(const StatusEvidence& evidence);

// The one line for people, without its line end:
//
//   running: launcher 812, application 815 (sleep), started 03-14-2024 = 09:05:07, command sleep 60
//   running: launcher gone, application 815 (sleep), started 03-14-2024 = 09:05:07, command sleep
//   60 stale: started 03-14-2024 = 09:05:07, command sleep 60; the launcher that wrote
//       /srv/a.startingapp no longer runs
//   not running: no marker /srv/a.startingapp
//   unknown: the processes of other users are hidden from this user
std::string DescribeVerdict(const Verdict& verdict, const StatusEvidence& evidence,
                            const std::optional<ProcessInfo>& application,
                            std::string_view markerPath);

}  // namespace marklaunch
