// Finding the processes of a program, and waiting for processes to end. Nothing here records an
// error number: what cannot be seen is said in the results.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/process/process_info.h"

namespace marklaunch {

struct ProgramProcesses {
    std::vector<ProcessInfo> found;
    // False when a process that may be one of them could not be examined: another user's, where
    // the system hides what it was started as.
    bool complete = true;
    // Windows: beside each found process, by its index, the process it started (its living child,
    // created after it; a console host that Windows starts for a new console is not one), or
    // nothing while it has started none. Empty on Linux, where childrenListed stays false.
    std::vector<std::optional<ProcessInfo>> children;
    bool childrenListed = false;
};

// The running processes started under the program's path.
//
// Linux: the name a process was started under (its argv[0]; a relative one against its current
// folder, a bare one along its PATH), made absolute by its text alone as the launcher makes its
// own, equal to `programPath` byte for byte; where the system shows it, the process's program
// file must also be the file that `programPath` names. Processes whose short name (comm) is
// neither the path's last part nor that of the file it leads to are not looked at further.
// Windows: a process listed under the program's long or short name whose image lies in the
// program's folder (the same volume serial number and folder index, however either path is
// spelled: long, 8.3, "\\?\", another drive letter for the folder) under that name: the launcher
// of the marker named after that folder and name. Where the folders' identity cannot be had, the
// long forms of the two paths are compared without the case of ASCII letters. A process listed
// under such a name that may not be opened counts as not examined.
// The start time of each is the system's record of its creation (Windows), or the time since
// boot (Linux: never turned into wall-clock time, which may have been stepped since).
ProgramProcesses FindProgramProcesses(const std::string& programPath);

// Windows: a process that outlived the process that started it (the id it was started by names no
// living process created before it), created no earlier than `notBefore`, whose program file is
// named `programName` (its last part, without the case of ASCII letters; ".exe" added to a name
// without an extension); the oldest of several. (Linux finds such an application by its claim
// on the marker instead.)
std::optional<ProcessInfo> FindOrphan(const std::string& programName, WallMicroseconds notBefore);

// The process with this id, when it runs and this user may see it.
std::optional<ProcessInfo> DescribeProcess(ProcessId id);

// The process that `parent` started (its child, created after it; the newest of several).
std::optional<ProcessInfo> FindChild(const ProcessInfo& parent);

// One look at the process list that answers many questions, as if all were asked at the moment
// it was taken: the processes of many programs, and the children of the launchers found. Each
// process that a question names is examined once, however many questions name it. The answers
// follow the rules of FindProgramProcesses, DescribeProcess and FindChild.
class ProcessSnapshot {
public:
    static ProcessSnapshot Take();

    ProgramProcesses FindProgram(const std::string& programPath) const;
    std::optional<ProcessInfo> Describe(ProcessId id) const;
    std::optional<ProcessInfo> FindChild(const ProcessInfo& parent) const;

private:
    // What examining one process showed: the path it runs or was started under, and its start.
    struct Examined {
        enum class Result { Path, Hidden, Nothing };
        Result result = Result::Nothing;
        std::string path;
        WallMicroseconds started = 0;
    };
    const Examined& Examine(const ProcessInfo& process) const;

    // The living processes; on Windows their start times are 0 until examined.
    std::vector<ProcessInfo> processes_;
    mutable std::unordered_map<ProcessId, Examined> examined_;
    // Linux: the system hides other users' processes from this one.
    bool hidesOthers_ = false;
};

enum class WaitEnd { Ended, TimedOut, CannotWait };

// Returns when one of the processes has ended (or was found already ended, or to be another
// process by now), or when the limit is over. Blocks in the system without using the processor:
// a process handle on Windows, a pidfd on Linux. CannotWait when the system offers no such wait
// (Linux before 5.3) or the processes may not be opened: the caller then looks again itself.
WaitEnd WaitForAnyEnd(const std::vector<ProcessInfo>& processes,
                      std::optional<std::chrono::milliseconds> limit);

#if !defined(_WIN32)
enum class ProgramCheck { Runs, Other, CannotTell };

// Whether the process runs the program file that `programPath` leads to, by the file's device
// and inode (/proc/PID/exe), never by a name. CannotTell when the system does not show it to
// this user (another user's process, hidepid, no /proc) or the program file cannot be found.
ProgramCheck CheckProgram(ProcessId id, const std::string& programPath);

// Whether the process has the program file that `programPath` leads to mapped into its memory
// (/proc/PID/maps, by device and inode): what a user-mode emulator shows of the program it runs,
// whose program file is the emulator's own. CannotTell as for CheckProgram.
ProgramCheck CheckMappedProgram(ProcessId id, const std::string& programPath);

// The processes that hold a descriptor of the file (`device`, `inode`) whose open file
// description holds a lock beginning at byte `offset` (/proc/PID/fdinfo). Not complete when some
// process's descriptors could not be looked at.
ProgramProcesses FindLockedDescriptorHolders(std::uint64_t device, std::uint64_t inode,
                                             std::uint64_t offset);
#endif

// The wall clock now, in the clock of process start times.
WallMicroseconds WallClockNow();

}  // namespace marklaunch
