// The marker's locks as evidence (Linux). A lock counts for the launcher only when its holder
// runs the launcher's program file, compared by device and inode; a holder that cannot be checked
// leaves the answer unknown. No process is judged by the name it was started under, nor by when
// it started.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "services/files/marker_locks_linux.h"
#include "services/process/process_list.h"
#include "status/system_evidence.h"

namespace marklaunch {

namespace {

constexpr char kLocksUnseen[] = "the marker's locks cannot be listed (no /proc)";
constexpr char kLocksOfOtherNamespaces[] =
    "the marker's locks held from other pid namespaces cannot be seen by this user";
constexpr char kHolderUnseen[] =
    "something holds a lock on the marker, and without /proc it "
    "cannot be told what";

bool CoversLaunchersBytes(const FileLock& lock) {
    return lock.first < static_cast<std::uint64_t>(kClaimOffset);
}

bool IsClaim(const FileLock& lock) {
    return lock.first == static_cast<std::uint64_t>(kClaimOffset) && !lock.exclusive;
}

// Exactly the bytes a launcher locks. A process that runs another program file but holds just
// these may still be a launcher: one run by a user-mode emulator, whose program file the system
// shows as the emulator's. It is one when it has the launcher's file mapped, as an emulator maps
// the program it runs; else it is not proved either way.
bool IsLaunchersRange(const FileLock& lock) {
    return lock.kind == FileLock::Kind::Record && lock.first == 0 &&
           lock.last == static_cast<std::uint64_t>(kClaimOffset) - 1;
}

// A holder of the launcher's bytes (or of the writers' lock): proved the launcher, another
// program, or not to be told.
void JudgeHolder(const FileLock& lock, const StatusPaths& paths, StatusEvidence& evidence,
                 bool mayBeUnchecked) {
    const ProcessId holder = lock.holder;
    ProgramCheck check =
        holder == 0 ? ProgramCheck::CannotTell : CheckProgram(holder, paths.launcher);
    if (check == ProgramCheck::Other && IsLaunchersRange(lock)) {
        check = CheckMappedProgram(holder, paths.launcher) == ProgramCheck::Runs
                    ? ProgramCheck::Runs
                    : ProgramCheck::CannotTell;
    }
    if (check == ProgramCheck::Runs) {
        if (!evidence.lockHolder) {
            evidence.lockHolder =
                DescribeProcess(holder).value_or(ProcessInfo{holder, 0, 0, std::string{}});
        }
    } else if (check == ProgramCheck::CannotTell && mayBeUnchecked) {
        evidence.uncheckedHolders.push_back(holder);
    }
}

// The application: of the processes holding the claim's descriptor (it and whatever it started
// since), the one whose parent does not hold it, the earliest started.
std::optional<ProcessInfo> TopmostOf(const std::vector<ProcessInfo>& holders) {
    std::optional<ProcessInfo> topmost;
    for (const ProcessInfo& holder : holders) {
        const bool parentHolds =
            std::any_of(holders.begin(), holders.end(),
                        [&](const ProcessInfo& other) { return other.id == holder.parent; });
        if (!parentHolds && (!topmost || holder.started < topmost->started)) {
            topmost = holder;
        }
    }
    return topmost;
}

void FindSurvivor(const FileIdentity& marker, StatusEvidence& evidence) {
    const ProgramProcesses holders = FindLockedDescriptorHolders(
        marker.volume, marker.index, static_cast<std::uint64_t>(kClaimOffset));
    evidence.survivor = TopmostOf(holders.found);
    // With every process looked at and none holding it, its last holder ended meanwhile.
    evidence.survivorUnseen = !evidence.survivor && !holders.complete;
}

// The list leaves out the holders in other pid namespaces (a launcher started in a container, or
// outside the one this program runs in). Asking the file sees every lock, but not whose: a lock
// on the launcher's bytes without a proved launcher may then be an unseen launcher's, and one on
// the application's byte an unseen application's. For a file that could not be opened nothing
// can be asked, and what the list leaves out cannot be told.
void AddUnlistedLocks(const FileLocks& locks, StatusEvidence& evidence, bool& claimUnlisted) {
    if (!locks.probed) {
        evidence.locksUnknown = kLocksOfOtherNamespaces;
        return;
    }
    if (locks.launcherBytesLocked && !evidence.lockHolder) {
        evidence.uncheckedHolders.push_back(0);
    }
    claimUnlisted = locks.claimByteLocked;
}

void AddLockEvidence(const StatusPaths& paths, const FileLook& look, StatusEvidence& evidence) {
    evidence.authority = StatusEvidence::Authority::Locks;
    const FileLocks& locks = look.locks;
    if (!locks.listed) {
        if (!locks.probed) {
            evidence.locksUnknown = kLocksUnseen;
        } else if (locks.launcherBytesLocked || locks.claimByteLocked) {
            evidence.locksUnknown = kHolderUnseen;
        }
        return;
    }
    bool claimed = false;
    for (const FileLock& lock : locks.locks) {
        switch (lock.kind) {
            case FileLock::Kind::Record:
                if (CoversLaunchersBytes(lock)) {
                    JudgeHolder(lock, paths, evidence, true);
                }
                break;
            case FileLock::Kind::Whole:
                if (lock.holder == static_cast<ProcessId>(::getpid())) {
                    break;  // this program's own, while it removes the marker
                }
                // A launcher holds it only for the moment of writing; anyone else's (a removal
                // under way) says nothing about the launcher.
                evidence.beingWritten = true;
                JudgeHolder(lock, paths, evidence, false);
                break;
            case FileLock::Kind::Description:
                claimed = claimed || IsClaim(lock);
                break;
        }
    }
    bool claimUnlisted = false;
    if (!locks.complete) {
        AddUnlistedLocks(locks, evidence, claimUnlisted);
    }
    if (!evidence.lockHolder && evidence.uncheckedHolders.empty() && (claimed || claimUnlisted)) {
        FindSurvivor(look.identity, evidence);
        evidence.survivorUnseen = evidence.survivorUnseen || (claimUnlisted && !evidence.survivor);
    }
}

}  // namespace

void AddSystemEvidence(const StatusPaths& paths, const FileLook& look,
                       const ProcessSnapshot* /*processes: the locks are asked afresh*/,
                       StatusEvidence& evidence) {
    switch (evidence.marker) {
        case StatusEvidence::Marker::Missing: {
            struct stat launcher {};
            evidence.noLauncherFile = ::lstat(paths.launcher.c_str(), &launcher) != 0 &&
                                      (errno == ENOENT || errno == ENOTDIR);
            // Only told in the line: nothing is decided by the names processes were started
            // under.
            evidence.launchers = FindProgramProcesses(paths.launcher).found;
            return;
        }
        case StatusEvidence::Marker::Present:
        case StatusEvidence::Marker::Unreadable:
            AddLockEvidence(paths, look, evidence);
            return;
        case StatusEvidence::Marker::Link:
        case StatusEvidence::Marker::Inaccessible:
            return;
    }
}

}  // namespace marklaunch
