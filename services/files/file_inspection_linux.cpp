// Looking at a marker on Linux: read-only, O_NOFOLLOW, and the locks that a running launcher and
// its application hold on it (marker_locks_linux.h).
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"
#include "services/files/file_inspection.h"
#include "services/files/marker_locks_linux.h"

namespace marklaunch {

namespace {

constexpr std::uint64_t kLargestMarker = 16u << 20;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
constexpr int kRemovalFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
// How long a removal waits for a writer to be done, and how often it asks.
constexpr std::chrono::milliseconds kWriterPatience{2000};
constexpr std::chrono::milliseconds kAskAgain{20};

WallMicroseconds Microseconds(const struct timespec& time) {
    return static_cast<WallMicroseconds>(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), Microseconds(info.st_mtim),
            Microseconds(info.st_ctim)};
}

std::string Reason(int number) {
    return std::strerror(number);
}

// Whether any lock covers these bytes: asking whether an exclusive lock could be had there names
// any holder of a shared one. Anyone who may open the file for reading may ask.
bool BytesLocked(int fd, off_t start, off_t length) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

std::optional<FileLock::Kind> LockKind(std::string_view word) {
    if (word == "POSIX") {
        return FileLock::Kind::Record;
    }
    if (word == "OFDLCK") {
        return FileLock::Kind::Description;
    }
    if (word == "FLOCK") {
        return FileLock::Kind::Whole;
    }
    return std::nullopt;  // leases and the like: not a lock anyone holds on a marker
}

// One line of /proc/locks, "1: POSIX  ADVISORY  READ 812 fe:00:1234 0 EOF", when it is a lock
// on the file `device`:`inode` (the device as hexadecimal major and minor numbers). Lines of
// waiters ("1: -> POSIX ...") hold nothing.
std::optional<FileLock> ParseLockLine(const std::string& line, dev_t device, ino_t inode) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, file, first, last;
    if (!(words >> number >> kind >> mode >> access >> pid >> file >> first >> last)) {
        return std::nullopt;
    }
    const std::optional<FileLock::Kind> lockKind = LockKind(kind);
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long fileInode = 0;
    if (!lockKind || std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &fileInode) != 3 ||
        major != ::major(device) || minor != ::minor(device) || fileInode != inode) {
        return std::nullopt;
    }
    FileLock lock;
    lock.kind = *lockKind;
    lock.exclusive = access == "WRITE";
    const long long holder = std::strtoll(pid.c_str(), nullptr, 10);
    lock.holder = holder > 0 ? static_cast<ProcessId>(holder) : 0;
    lock.first = std::strtoull(first.c_str(), nullptr, 10);
    lock.last = last == "EOF" ? FileLock::kToTheEnd : std::strtoull(last.c_str(), nullptr, 10);
    return lock;
}

// Whether this process is in the first pid namespace, where the list of locks names every
// holder. The kernel gives that namespace a fixed inode number; a /proc/self/status of a /proc
// mounted inside a namespace cannot tell it.
bool InFirstPidNamespace() {
    constexpr ino_t kFirstPidNamespace = 0xEFFFFFFC;
    struct stat space {};
    return ::stat("/proc/self/ns/pid", &space) == 0 && space.st_ino == kFirstPidNamespace;
}

// Every lock on the file, from the system's list: false when there is no such list to read.
bool ListLocks(const struct stat& info, FileLocks& locks) {
    std::ifstream list("/proc/locks");
    if (!list) {
        return false;
    }
    std::string line;
    while (std::getline(list, line)) {
        if (std::optional<FileLock> lock = ParseLockLine(line, info.st_dev, info.st_ino)) {
            locks.locks.push_back(*lock);
        }
    }
    locks.listed = !list.bad();
    locks.complete = locks.listed && InFirstPidNamespace();
    return locks.listed;
}

// The locks on an opened file: listed where the system lists them, and asked of the file, which
// also sees the locks the list leaves out.
void FindLocks(int fd, const struct stat& info, FileLocks& locks) {
    if (!ListLocks(info, locks)) {
        locks.locks.clear();
    }
    locks.probed = true;
    locks.launcherBytesLocked = BytesLocked(fd, 0, kClaimOffset);
    locks.claimByteLocked = BytesLocked(fd, kClaimOffset, 1);
}

bool ReadAll(int fd, std::uint64_t size, std::string& bytes) {
    if (size > kLargestMarker) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return true;
}

// lstat for a file that cannot be opened: a link, or one this user may not read.
FileLook LookWithoutOpening(const std::string& path, int openError) {
    FileLook look;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        look.kind = errno == ENOENT || errno == ENOTDIR ? FileLook::Kind::Missing
                                                        : FileLook::Kind::Inaccessible;
        look.problem = Reason(errno);
        return look;
    }
    look.identity = IdentityOf(info);
    if (S_ISLNK(info.st_mode)) {
        look.kind = FileLook::Kind::Link;
    } else if (!S_ISREG(info.st_mode)) {
        look.kind = FileLook::Kind::Other;
    } else if (info.st_nlink > 1) {
        look.kind = FileLook::Kind::Link;
    } else {
        look.kind = FileLook::Kind::Unreadable;
        look.problem = Reason(openError);
        ListLocks(info, look.locks);
    }
    return look;
}

// The writers' lock, waited for while someone holds it for a moment; false with errno set.
bool TakeWritersLock(int fd) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() - start >= kWriterPatience) {
            return false;
        }
        std::this_thread::sleep_for(kAskAgain);
    }
}

}  // namespace

FileLook LookAtFile(const std::string& path) {
    const platform::UniqueFd file(::open(path.c_str(), kReadFlags));
    if (!file) {
        return LookWithoutOpening(path, errno);
    }
    FileLook look;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        look.kind = FileLook::Kind::Inaccessible;
        look.problem = Reason(errno);
        return look;
    }
    look.identity = IdentityOf(info);
    if (!S_ISREG(info.st_mode)) {
        look.kind = FileLook::Kind::Other;
        return look;
    }
    // A second name may be anyone's link to someone else's file: not a marker to judge.
    if (info.st_nlink > 1) {
        look.kind = FileLook::Kind::Link;
        return look;
    }
    look.kind = FileLook::Kind::Present;
    FindLocks(file.get(), info, look.locks);
    ReadAll(file.get(), look.identity.size, look.bytes);
    return look;
}

Removal RemoveIfUnchanged(const std::string& path, const FileIdentity& expected,
                          const std::function<bool()>& stillWanted, std::string& problem) {
    // Read and write where this user may (NFS grants an exclusive flock only so); read-only
    // where not, which a local file system's flock takes all the same.
    platform::UniqueFd file(::open(path.c_str(), kRemovalFlags));
    if (!file && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        file.reset(::open(path.c_str(), kReadFlags));
    }
    if (!file) {
        const int openError = errno;
        const FileLook look = LookWithoutOpening(path, openError);
        if (look.kind == FileLook::Kind::Missing) {
            return Removal::Missing;
        }
        if (look.kind == FileLook::Kind::Link) {
            return Removal::Link;
        }
        problem = Reason(openError);
        return Removal::Failed;
    }
    // Held until the name is gone: a launcher that opens the marker meanwhile cannot lock it for
    // writing and gives up, and one that is writing it now keeps this from going on until it is
    // done, which takes a moment at most.
    if (!TakeWritersLock(file.get())) {
        if (errno == EWOULDBLOCK) {
            return Removal::InUse;
        }
        problem = Reason(errno);
        return Removal::Failed;
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.get(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0) {
        problem = Reason(errno);
        return Removal::Failed;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_nlink > 1 || S_ISLNK(named.st_mode)) {
        return Removal::Link;
    }
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return Removal::Changed;
    }
    // Asked first: a launcher that started since the marker was judged is the reason to keep it,
    // whether or not it has rewritten the marker by now.
    if (!stillWanted()) {
        return Removal::Kept;
    }
    if (IdentityOf(opened) != expected) {
        return Removal::Changed;
    }
    if (::unlink(path.c_str()) != 0) {
        problem = Reason(errno);
        return Removal::Failed;
    }
    return Removal::Removed;
}

}  // namespace marklaunch
