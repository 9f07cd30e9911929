// The file calls of numbered output files on Linux. "Without sharing" is an exclusive advisory
// lock (flock), which another launcher sees as the file being in use.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/lock.h"

#include "services/files/file_output.h"
#include "services/files/file_output_system.h"
#include "services/files/guarded_call.h"

namespace marklaunch::output_system {

namespace {

constexpr std::uint8_t kDeviceIoError = 57;
constexpr std::uint8_t kDiskFull = 61;
constexpr std::uint8_t kBadFileName = 64;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;

// Never O_TRUNC: the file is emptied only once it is known to be a writable disk file, so that an
// existing marker keeps its owner and mode. O_NONBLOCK makes a FIFO without a reader fail at once
// instead of hanging; it is cleared right after. O_NOFOLLOW: the marker's folder may be writable by
// others, and a symbolic link put in the marker's place must not aim the write at another file
// (see RefuseLink for a hard link).
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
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

// The descriptors that keep a closed file's record lock, for the rest of the process's life.
struct HeldLocks {
    platform::Lock lock;
    std::vector<FileOwner> descriptors;
};

HeldLocks& Held() {
    static HeldLocks held;
    return held;
}

// The same file again, read-only, through the descriptor that wrote it: no name is looked up, so
// no link or new file put in its place meanwhile can be what is opened. Empty when /proc is not
// there or the answer is not that file.
FileOwner ReopenForReading(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    FileOwner reader(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat written {};
    struct stat opened {};
    if (!reader || ::fstat(fd, &written) != 0 || ::fstat(reader.get(), &opened) != 0 ||
        written.st_dev != opened.st_dev || written.st_ino != opened.st_ino) {
        return FileOwner{};
    }
    return reader;
}

// A shared record lock (fcntl), held until the process ends: it shows that the writer still
// runs, and who it is (F_GETLK names its process id to anyone who may read the file), and it dies
// with the process, whatever ends it. It does not conflict with the flock that writers take, nor
// with another process's shared lock, so two launchers of one marker both hold one. Taken after
// the writing descriptor is closed, since closing any descriptor of a file drops the process's
// record locks on it. A file that cannot be locked is simply not locked.
void HoldSharedLock(FileOwner reader) {
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    shared.l_start = 0;
    shared.l_len = 0;
    if (!reader || ::fcntl(reader.get(), F_SETLK, &shared) != 0) {
        return;
    }
    platform::LockGuard guard(Held().lock);
    try {
        Held().descriptors.push_back(std::move(reader));
    } catch (const std::bad_alloc&) {
        // The descriptor closes here, and the lock with it.
    }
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
    if (std::uint8_t failure = ClearNonBlocking(file.get())) {
        return failure;
    }
    // Held by another launcher: EWOULDBLOCK, which counts as in use.
    auto locked = GuardedCall(::flock, file.get(), LOCK_EX | LOCK_NB);
    if (locked.result < 0) {
        return locked.report.number;
    }
    struct stat info {};
    auto stated = GuardedCall(::fstat, file.get(), &info);
    if (stated.result < 0) {
        return stated.report.number;
    }
    // Anything else (a terminal, /dev/null) is a device, which is never emptied.
    isDisk = S_ISREG(info.st_mode);
    if (!isDisk) {
        return 0;
    }
    if (std::uint8_t refused = RefuseLink(info)) {
        return refused;
    }
    return EmptyDiskFile(file.get(), info);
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
    std::uint8_t firstFailure = 0;
    FileOwner reader = isDisk ? ReopenForReading(file.get()) : FileOwner{};
    if (isDisk) {
        const int fd = file.get();
        auto cut = GuardedCall([fd] {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            return end < 0 ? -1 : ::ftruncate(fd, end);
        });
        if (cut.result < 0) {
            firstFailure = cut.report.number;
        }
    }
    // The lock goes with the descriptor. A failed close is not retried: the descriptor is gone.
    auto closed = GuardedCall(::close, file.release());
    if (closed.result < 0 && firstFailure == 0) {
        firstFailure = closed.report.number;
    }
    HoldSharedLock(std::move(reader));
    return firstFailure;
}

}  // namespace marklaunch::output_system

namespace marklaunch {

std::size_t OpenedPathBytes(std::string_view path) {
    return path.size();
}

}  // namespace marklaunch
