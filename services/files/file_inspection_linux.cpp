// Looking at a marker on Linux: read-only, O_NOFOLLOW, and the record lock that a running
// launcher holds on it.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/unique_fd.h"
#include "services/files/file_inspection.h"

namespace marklaunch {

namespace {

constexpr std::uint64_t kLargestMarker = 16u << 20;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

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

// The record lock a running launcher holds: asking whether an exclusive lock could be had names
// a holder of a shared one. Anyone who may open the file for reading may ask.
void FindLockHolder(int fd, FileLook& look) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
        return;
    }
    if (probe.l_pid > 0) {
        look.lockHolder = static_cast<ProcessId>(probe.l_pid);
    } else {
        look.lockHolderHidden = true;
    }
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
    }
    return look;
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
    FindLockHolder(file.get(), look);
    ReadAll(file.get(), look.identity.size, look.bytes);
    return look;
}

Removal RemoveIfUnchanged(const std::string& path, const FileIdentity& expected,
                          const std::function<bool()>& stillWanted, std::string& problem) {
    const platform::UniqueFd file(::open(path.c_str(), kReadFlags));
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
    // writing and gives up, and one that is writing it now keeps this from going on.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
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
    if (IdentityOf(opened) != expected || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return Removal::Changed;
    }
    if (!stillWanted()) {
        return Removal::Kept;
    }
    if (::unlink(path.c_str()) != 0) {
        problem = Reason(errno);
        return Removal::Failed;
    }
    return Removal::Removed;
}

}  // namespace marklaunch
