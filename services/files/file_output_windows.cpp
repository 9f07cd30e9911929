// The file calls of numbered output files on Windows.
#include <algorithm>

#include "platform/windows_calls.h"
#include "services/files/file_names.h"
#include "services/files/file_output.h"
#include "services/files/file_output_system.h"
#include "services/files/guarded_call.h"

namespace marklaunch::output_system {

namespace {

constexpr std::uint8_t kDeviceIoError = 57;
constexpr std::uint8_t kDiskFull = 61;
constexpr std::uint8_t kBadFileName = 64;

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link, junction or mount point in the file's place is
// opened itself instead of what it points to, so that the check below sees it.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// The folder of the marker may be writable by others, who can put a link in the file's place: a
// symbolic link or junction, or a hard link to a file that they cannot write but can open (which
// ordinary users may make from XP to early Windows 10). Written through, the link would empty and
// overwrite a file of whoever runs the launcher; it is refused as a file one may not write instead.
// A file that cannot be checked is not written either.
std::uint8_t RefuseLink(HANDLE file) {
    const std::uint8_t refused = MapSystemError(ERROR_ACCESS_DENIED);
    BY_HANDLE_FILE_INFORMATION info{};
    auto read = GuardedCall(win::GetFileInformationByHandle, file, &info);
    if (!read.result) {
        return read.report.failed ? read.report.number : refused;
    }
    const bool reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return reparsePoint || info.nNumberOfLinks > 1 ? refused : 0;
}

}  // namespace

std::uint8_t MakeOpenName(std::string_view path, std::string& name) {
    name = OpenName(path);
    return IsOpenableName(name) ? 0 : kBadFileName;
}

std::uint8_t Open(const std::string& name, FileOwner& file, bool& isDisk) {
    auto created = GuardedCall(win::CreateFileA, name.c_str(), GENERIC_WRITE, DWORD{0}, nullptr,
                               DWORD{OPEN_ALWAYS}, kOpenFlags, nullptr);
    // An existing file leaves ERROR_ALREADY_EXISTS behind: only the handle tells failure here.
    if (created.result == INVALID_HANDLE_VALUE) {
        return created.report.number;
    }
    file.reset(created.result);

    isDisk = GuardedCall(win::GetFileType, file.get()).result == FILE_TYPE_DISK;
    if (isDisk) {
        if (std::uint8_t refused = RefuseLink(file.get())) {
            return refused;
        }
        // Emptied in place rather than created anew, so the file keeps its attributes.
        auto moved =
            GuardedCall(win::SetFilePointer, file.get(), LONG{0}, nullptr, DWORD{FILE_BEGIN});
        if (moved.report.failed) {
            return moved.report.number;
        }
        auto truncated = GuardedCall(win::SetEndOfFile, file.get());
        if (truncated.report.failed) {
            return truncated.report.number;
        }
    }
    return 0;
}

std::uint8_t Write(FileValue file, bool isDisk, const char* bytes, std::size_t length) {
    const DWORD asked = static_cast<DWORD>(length);
    DWORD written = 0;
    auto wrote =
        GuardedCall(win::WriteFile, file, static_cast<LPCVOID>(bytes), asked, &written, nullptr);
    if (wrote.report.failed) {
        return wrote.report.number;
    }
    if (written < asked) {
        return isDisk ? kDiskFull : kDeviceIoError;
    }
    return 0;
}

std::uint8_t Close(FileOwner file, bool isDisk) {
    std::uint8_t firstFailure = 0;
    auto note = [&firstFailure](const CallReport& report) {
        if (report.failed && firstFailure == 0) {
            firstFailure = report.number;
        }
    };
    if (isDisk) {
        note(GuardedCall(win::SetEndOfFile, file.get()).report);
    }
    note(GuardedCall(win::CloseHandle, file.release()).report);
    return firstFailure;
}

}  // namespace marklaunch::output_system

namespace marklaunch {

std::size_t OpenedPathBytes(std::string_view path) {
    return std::min(path.size(), kMaxNameBytes);
}

}  // namespace marklaunch
