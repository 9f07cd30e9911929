// The file calls of numbered output files on Linux. "Without sharing" is an exclusive advisory
// lock (flock), which another launcher sees as the file being in use. A disk file written here is
// a marker: its locks (marker_locks_linux.h) stay until the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/lock.h"
#include "services/files/error_state.h"

#include "services/files/file_output.h"
#include "services/files/file_output_system.h"
#include "services/files/guarded_call.h"
#include "services/files/marker_locks_linux.h"

namespace marklaunch::output_system {

namespace {

constexpr std::uint8_t kDeviceIoError = 57;
constexpr std::uint8_t kDiskFull = 61;
constexpr std::uint8_t kBadFileName = 64;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;

// Never O_TRUNC: the file is emptied only once it is known to be a writable disk file, so that an
// existing marker keeps its owner and mode. Read and write: the launcher's shared record lock is
// taken on this very descriptor, which a write-only one cannot carry. O_NONBLOCK makes a FIFO
// without a reader fail at once instead of hanging (see OpenDevice); it is cleared right after.
// O_NOFOLLOW: the marker's folder may be writable by others, and a symbolic link put in the
// marker's place must not aim the write at another file (see RefuseLink for a hard link).
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
constexpr int kDeviceFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
// The application's descriptor: read-only, and inherited (no O_CLOEXEC).
constexpr int kClaimFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
constexpr mode_t kNewFileMode = 0666;  // less the umask

std::uint8_t ClearNonBlocking(int fd) {
    auto flags = GuardedCall([fd] { return ::fcntl(fd, F_GETFL); });
    if (flags.result < 0) {
        return flags.report.number;
    }
    auto set =
        GuardedCall([fd, &flags] { return ::fcntl(fd, F_SETFL, flags.result & ~O_NONBLOCK); });
    return set.result < 0 ? set.report.number : 0;
}

// A hard link in the file's place, made by anyone who may write in the folder and read the file it
// links to, would have the write empty and overwrite that file, which may be someone else's: a
// disk file with more than one link is refused, as Windows refuses it, before anything is changed.
std::uint8_t RefuseLink(const struct stat& info) {
    return info.st_nlink > 1 ? MapSystemError(kAccessDenied) : 0;
}

// What a failed open records. With O_CREAT a name that is not there can only be a folder that is
// not there, which Windows reports as such; a symbolic link in the file's place (refused by
// O_NOFOLLOW) counts as refused, as Windows refuses a link.
std::uint8_t OpenFailure(const std::string& name, const CallReport& report) {
    if (report.systemCode == kFileNotFound) {
        return MapSystemError(kPathNotFound);
    }
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return MapSystemError(kAccessDenied);
    }
    return report.number;
}

// A disk file without the owner's write permission is read-only, and refused even to root, as
// Windows refuses a read-only file to everyone; only then is it emptied.
std::uint8_t EmptyDiskFile(int fd, const struct stat& info) {
    if ((info.st_mode & S_IWUSR) == 0) {
        return MapSystemError(kAccessDenied);
    }
    auto truncated = GuardedCall(::ftruncate, fd, off_t{0});
    return truncated.result < 0 ? truncated.report.number : 0;
}

bool IsSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The launcher may have opened a file that a removal unlinked (or replaced) before the writers'
// lock was had: written, it would be a marker under no name while its application runs. The
// file held must still be the one the name leads to.
std::uint8_t RefuseNameless(const std::string& name, const struct stat& held) {
    struct stat named {};
    if (held.st_nlink == 0 || ::lstat(name.c_str(), &named) != 0 || !IsSameFile(named, held)) {
        return MapSystemError(kAccessDenied);
    }
    return 0;
}

std::uint8_t SetLock(int fd, int command, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    auto set = GuardedCall([&] { return ::fcntl(fd, command, &lock); });
    return set.result < 0 ? set.report.number : 0;
}

// The descriptors that keep the marker's locks, for the rest of the process's life: closing any
// descriptor of a file drops the process's record locks on it.
struct HeldLocks {
    platform::Lock lock;
    std::vector<FileOwner> descriptors;
};

void Keep(FileOwner descriptor) {
    static HeldLocks held;
    platform::LockGuard guard(held.lock);
    try {
        held.descriptors.push_back(std::move(descriptor));
    } catch (const std::bad_alloc&) {
        static_cast<void>(descriptor.release());  // never closed: the locks must stay
    }
}

// The application's claim (see marker_locks_linux.h): a second, read-only open of the same file,
// left open across the application's start, with an open-file-description lock that lasts while
// any process holds that descriptor. Opened by name, so it counts only when it is the file
// written; without it a launcher killed before its application ends leaves a stale marker.
void ClaimForTheApplication(const std::string& name, const struct stat& written) {
    FileOwner claim(::open(name.c_str(), kClaimFlags));
    struct stat opened {};
    if (!claim || ::fstat(claim.get(), &opened) != 0 || !IsSameFile(opened, written) ||
        SetLock(claim.get(), F_OFD_SETLK, F_RDLCK, kClaimOffset, 1) != 0) {
        return;
    }
    Keep(std::move(claim));
}

// A FIFO opened for reading and writing never waits for a reader: it is opened again as before,
// for writing only, so that one without a reader fails at once.
std::uint8_t OpenDevice(const std::string& name, FileOwner& file) {
    file.reset();
    auto opened = GuardedCall([&name] { return ::open(name.c_str(), kDeviceFlags); });
    if (opened.result < 0) {
        return OpenFailure(name, opened.report);
    }
    file.reset(opened.result);
    return ClearNonBlocking(file.get());
}

// The launcher's shared record lock on bytes [0, kClaimOffset), taken while the writers' lock is
// still held and before the first byte is written: from then until the launcher ends, anyone who
// may read the marker sees that it runs, with no moment between writing and holding. A file that
// cannot carry it is not one the launcher could keep, and counts as not created.
std::uint8_t HoldLaunchersLock(int fd) {
    return SetLock(fd, F_SETLK, F_RDLCK, 0, kClaimOffset);
}

// What Close needs to know of the file it finishes: its name and identity.
struct Written {
    std::string name;
    struct stat info {};
};

std::map<int, Written>& WrittenFiles() {
    static std::map<int, Written> files;
    return files;
}

platform::Lock& WrittenLock() {
    static platform::Lock lock;
    return lock;
}

}  // namespace

std::uint8_t MakeOpenName(std::string_view path, std::string& name) {
    // The whole path: cutting it would name another file. '*' and '?' are ordinary bytes here.
    name.assign(path);
    return name.empty() ? kBadFileName : 0;
}

std::uint8_t Open(const std::string& name, FileOwner& file, bool& isDisk) {
    auto opened = GuardedCall([&name] { return ::open(name.c_str(), kOpenFlags, kNewFileMode); });
    if (opened.result < 0) {
        return OpenFailure(name, opened.report);
    }
    file.reset(opened.result);
    struct stat info {};
    auto stated = GuardedCall(::fstat, file.get(), &info);
    if (stated.result < 0) {
        return stated.report.number;
    }
    if (S_ISFIFO(info.st_mode)) {
        if (std::uint8_t failure = OpenDevice(name, file)) {
            return failure;
        }
    } else if (std::uint8_t failure = ClearNonBlocking(file.get())) {
        return failure;
    }
    // Held by another launcher: EWOULDBLOCK, which counts as in use.
    auto locked = GuardedCall(::flock, file.get(), LOCK_EX | LOCK_NB);
    if (locked.result < 0) {
        return locked.report.number;
    }
    stated = GuardedCall(::fstat, file.get(), &info);
    if (stated.result < 0) {
        return stated.report.number;
    }
    // Anything else (a terminal, /dev/null) is a device, which is never emptied nor locked.
    isDisk = S_ISREG(info.st_mode);
    if (!isDisk) {
        return 0;
    }
    if (std::uint8_t refused = RefuseLink(info)) {
        return refused;
    }
    if (std::uint8_t refused = RefuseNameless(name, info)) {
        return refused;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        return MapSystemError(kAccessDenied);  // read-only: refused before it is locked
    }
    if (std::uint8_t failure = HoldLaunchersLock(file.get())) {
        return failure;
    }
    if (std::uint8_t failure = EmptyDiskFile(file.get(), info)) {
        return failure;
    }
    platform::LockGuard guard(WrittenLock());
    try {
        WrittenFiles()[file.get()] = Written{name, info};
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return 0;
}

std::uint8_t Write(FileValue file, bool isDisk, const char* bytes, std::size_t length) {
    auto wrote = GuardedCall([=] {
        ssize_t written = 0;
        do {
            written = ::write(file, bytes, length);
        } while (written < 0 && errno == EINTR);
        return written;
    });
    if (wrote.result < 0) {
        return wrote.report.number;
    }
    if (static_cast<std::size_t>(wrote.result) < length) {
        return isDisk ? kDiskFull : kDeviceIoError;
    }
    return 0;
}

std::uint8_t Close(FileOwner file, bool isDisk) {
    if (!isDisk) {
        // A failed close is not retried: the descriptor is gone.
        auto closed = GuardedCall(::close, file.release());
        return closed.result < 0 ? closed.report.number : 0;
    }
    std::uint8_t firstFailure = 0;
    const int fd = file.get();
    auto cut = GuardedCall([fd] {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        return end < 0 ? -1 : ::ftruncate(fd, end);
    });
    if (cut.result < 0) {
        firstFailure = cut.report.number;
    }
    std::optional<Written> written;
    {
        platform::LockGuard guard(WrittenLock());
        auto found = WrittenFiles().extract(fd);
        if (!found.empty()) {
            written = std::move(found.mapped());
        }
    }
    if (written) {
        ClaimForTheApplication(written->name, written->info);
    }
    // The writers' lock goes; the descriptor stays open, and with it the launcher's record lock.
    auto unlocked = GuardedCall(::flock, fd, LOCK_UN);
    if (unlocked.result < 0 && firstFailure == 0) {
        firstFailure = unlocked.report.number;
    }
    Keep(std::move(file));
    return firstFailure;
}

}  // namespace marklaunch::output_system

namespace marklaunch {

std::size_t OpenedPathBytes(std::string_view path) {
    return path.size();
}

}  // namespace marklaunch
