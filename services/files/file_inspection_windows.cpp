// Looking at a marker on Windows: opened for reading, sharing everything, never through a
// reparse point; removed through a handle that shares no writing.
#include <string>

#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/file_inspection.h"

namespace marklaunch {

namespace {

constexpr std::uint64_t kLargestMarker = 16u << 20;
constexpr DWORD kVolumeNameSize = MAX_PATH + 1;
// A launcher holds its marker without sharing only while it writes it, a moment: a reader that
// finds it so tries again for about a second.
constexpr int kBusyTries = 20;
constexpr DWORD kBusyPause = 50;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;

// FILE_DISPOSITION_INFO for SetFileInformationByHandle (Vista and later).
struct DispositionInfo {
    BOOLEAN deleteFile;
};
constexpr int kFileDispositionInfo = 4;
using SetFileInformationByHandleCall = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

WallMicroseconds Microseconds(const FILETIME& time) {
    const std::int64_t steps = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (steps - kUnixEpochInFileTime) / 10;
}

std::string Reason(DWORD code) {
    return "system error " + std::to_string(code);
}

bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool IsLink(DWORD attributes, DWORD links) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || links > 1;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.written = Microseconds(info.ftLastWriteTime);
    return identity;
}

platform::UniqueFile Open(const std::string& path, DWORD access, DWORD share, DWORD& failure) {
    for (int attempt = 0;; ++attempt) {
        win::SetLastError(0);
        platform::UniqueFile file(win::CreateFileA(path.c_str(), access, share, nullptr,
                                                   OPEN_EXISTING, kOpenFlags, nullptr));
        failure = file ? 0 : win::GetLastError();
        if (failure != ERROR_SHARING_VIOLATION || attempt + 1 >= kBusyTries) {
            return file;
        }
        win::Sleep(kBusyPause);
    }
}

// FAT volumes (FAT12, FAT16, FAT32, exFAT) keep local times, which Windows turns into UTC with
// the offset of today: after a change of daylight saving time or time zone every file's time
// moves by the difference.
std::string TimesUntrusted(const std::string& path) {
    std::string root(kVolumeNameSize, '\0');
    std::string system(kVolumeNameSize, '\0');
    if (!win::GetVolumePathNameA(path.c_str(), root.data(), kVolumeNameSize) ||
        !win::GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                    system.data(), kVolumeNameSize)) {
        return "the file system of its volume cannot be told (" + Reason(win::GetLastError()) + ")";
    }
    system.resize(system.find('\0'));
    if (system.find("FAT") != std::string::npos) {
        return "its volume (" + system + ") keeps local file times";
    }
    return {};
}

// What the folder's listing tells of a file that cannot be opened.
FileLook LookWithoutOpening(const std::string& path, DWORD openFailure) {
    FileLook look;
    if (IsMissing(openFailure)) {
        return look;
    }
    WIN32_FIND_DATAA found{};
    const platform::UniqueFind search(win::FindFirstFileA(path.c_str(), &found));
    if (!search) {
        look.kind = FileLook::Kind::Inaccessible;
        look.problem = Reason(openFailure);
        return look;
    }
    look.identity.size =
        (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    look.identity.written = Microseconds(found.ftLastWriteTime);
    look.timesUntrusted = TimesUntrusted(path);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        look.kind = FileLook::Kind::Link;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        look.kind = FileLook::Kind::Other;
    } else if (openFailure == ERROR_ACCESS_DENIED) {
        look.kind = FileLook::Kind::Unreadable;
        look.problem = Reason(openFailure);
    } else {
        look.kind = FileLook::Kind::Inaccessible;
        look.problem = Reason(openFailure);
    }
    return look;
}

void ReadAll(HANDLE file, std::uint64_t size, std::string& bytes) {
    if (size > kLargestMarker) {
        return;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        DWORD got = 0;
        if (!win::ReadFile(file, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got,
                           nullptr) ||
            got == 0) {
            break;
        }
        have += got;
    }
    bytes.resize(have);
}

// Through the handle where the system can (Vista and later), so that the file deleted is the one
// checked even if its name was taken meanwhile; by name on XP, while the handle, which shares no
// writing, keeps any launcher from opening it.
bool DeleteThrough(HANDLE file, const std::string& path, DWORD& failure) {
    HMODULE kernel = win::GetModuleHandleA("kernel32.dll");
    const auto setInformation = reinterpret_cast<SetFileInformationByHandleCall>(
        reinterpret_cast<void (*)()>(win::GetProcAddress(kernel, "SetFileInformationByHandle")));
    win::SetLastError(0);
    if (setInformation != nullptr) {
        DispositionInfo disposition{TRUE};
        if (setInformation(file, kFileDispositionInfo, &disposition, sizeof disposition)) {
            return true;
        }
    } else if (win::DeleteFileA(path.c_str())) {
        return true;
    }
    failure = win::GetLastError();
    return false;
}

}  // namespace

FileLook LookAtFile(const std::string& path) {
    DWORD failure = 0;
    const platform::UniqueFile file = Open(path, GENERIC_READ, kShareAll, failure);
    if (!file) {
        return LookWithoutOpening(path, failure);
    }
    FileLook look;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win::GetFileInformationByHandle(file.get(), &info)) {
        look.kind = FileLook::Kind::Inaccessible;
        look.problem = Reason(win::GetLastError());
        return look;
    }
    look.identity = IdentityOf(info);
    if (IsLink(info.dwFileAttributes, info.nNumberOfLinks)) {
        look.kind = FileLook::Kind::Link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        look.kind = FileLook::Kind::Other;
    } else {
        look.kind = FileLook::Kind::Present;
        ReadAll(file.get(), look.identity.size, look.bytes);
    }
    look.timesUntrusted = TimesUntrusted(path);
    return look;
}

Removal RemoveIfUnchanged(const std::string& path, const FileIdentity& expected,
                          const std::function<bool()>& stillWanted, std::string& problem) {
    DWORD failure = 0;
    const platform::UniqueFile file =
        Open(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, failure);
    if (!file) {
        if (IsMissing(failure)) {
            return Removal::Missing;
        }
        if (failure == ERROR_SHARING_VIOLATION) {
            return Removal::InUse;
        }
        if (LookWithoutOpening(path, failure).kind == FileLook::Kind::Link) {
            return Removal::Link;
        }
        problem = Reason(failure);
        return Removal::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win::GetFileInformationByHandle(file.get(), &info)) {
        problem = Reason(win::GetLastError());
        return Removal::Failed;
    }
    if (IsLink(info.dwFileAttributes, info.nNumberOfLinks)) {
        return Removal::Link;
    }
    if (IdentityOf(info) != expected) {
        return Removal::Changed;
    }
    if (!stillWanted()) {
        return Removal::Kept;
    }
    if (!DeleteThrough(file.get(), path, failure)) {
        problem = Reason(failure);
        return Removal::Failed;
    }
    return Removal::Removed;
}

}  // namespace marklaunch
