// Looking at a file that another program keeps (a launcher's marker) without disturbing it, and
// removing it only when it is still the file that was looked at.
//
// Nothing here records an error number: the results say what was found, and a failure carries
// the system's reason as text for the user.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_clock.h"

namespace marklaunch {

// Which file, and which version of it: equal identities are the same file, unchanged.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    WallMicroseconds written = 0;
    // Linux: the time of the inode's last change (a rename, a chmod, a new link); 0 on Windows.
    WallMicroseconds changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Linux: a lock on the file, as the system lists it.
struct FileLock {
    // Record: fcntl's, of a process. Description: an open file description's (F_OFD_SETLK), of
    // whoever holds that descriptor. Whole: flock's, on the whole file.
    enum class Kind { Record, Description, Whole };
    Kind kind = Kind::Record;
    // The process that took it (Record, Whole); 0 where the system does not name one.
    ProcessId holder = 0;
    bool exclusive = false;
    // The bytes it covers, both ends included; kToTheEnd for "to the end of the file".
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    static constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
};

// Linux: what the locks on a file are, as far as this user may tell.
struct FileLocks {
    // The system's list of the locks on the file (/proc/locks) was read. It leaves out the locks
    // of processes outside this process's pid namespace: `complete` says whether there can be
    // any (this process is in the first namespace).
    bool listed = false;
    bool complete = false;
    std::vector<FileLock> locks;
    // For a file that could be opened: whether anything holds a lock on the launcher's bytes, and
    // on the application's byte (marker_locks_linux.h), as asking through the opened file tells,
    // whichever namespace the holder is in. Who holds it cannot be told that way.
    bool probed = false;
    bool launcherBytesLocked = false;
    bool claimByteLocked = false;
};

struct FileLook {
    // Present: a plain file with one name, read. Link: a symbolic link (any reparse point on
    // Windows) or a file with several names; never read or followed. Unreadable: there, but this
    // user may not read it (identity known, no bytes). Inaccessible: whether and what it is
    // cannot be told (problem says why). Other: a folder, a device or the like.
    enum class Kind { Missing, Present, Link, Unreadable, Inaccessible, Other };
    Kind kind = Kind::Missing;
    std::string bytes;
    FileIdentity identity;
    // Linux: its locks, also for a file that may not be read.
    FileLocks locks;
    std::string problem;
    // Windows: why the file's times cannot be compared with a process's creation (the volume keeps
    // local times, FAT, which are read back with today's offset from UTC), or empty.
    std::string timesUntrusted;
};

// Opens the file for reading only, sharing everything and following no link, reads it whole (a
// file larger than any marker, 16 MiB, is not read: bytes stay empty) and closes it at once.
FileLook LookAtFile(const std::string& path);

enum class Removal {
    Removed,
    Missing,  // nothing was there
    Link,     // a link in its place: left
    Changed,  // not the file that was looked at, or written since: left
    InUse,    // being written right now (a launcher starting): left
    Kept,     // the last check said no: left
    Failed,   // the system refused (problem says why)
};

// Deletes the file when it is still `expected` (same file, same size and times) and
// `stillWanted()`, asked at the last moment, agrees. While the checks and the deletion run, no
// launcher can open the file to write it: on Linux an exclusive flock, which a launcher that
// starts meanwhile finds taken; on Windows a handle that shares no writing. A launcher that
// starts in that moment shows its create message, as when a marker is being written. A file held
// for writing by someone else for a moment (a launcher writing it) is waited for, a little while.
// Linux opens it for reading and writing where this user may, since NFS grants the exclusive
// flock only on such a descriptor.
Removal RemoveIfUnchanged(const std::string& path, const FileIdentity& expected,
                          const std::function<bool()>& stillWanted, std::string& problem);

}  // namespace marklaunch
