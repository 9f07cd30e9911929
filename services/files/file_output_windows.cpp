// The file calls of numbered output files on Windows.
#include "platform/windows_calls.h"
#include "services/files/file_names.h"
#include "services/files/file_output_system.h"
#include "services/files/guarded_call.h"

namespace marklaunch::output_system {

namespace {

constexpr std::uint8_t kDeviceIoError = 57;
constexpr std::uint8_t kDiskFull = 61;
constexpr std::uint8_t kBadFileName = 64;

}  // namespace

std::uint8_t MakeOpenName(std::string_view path, std::string& name) {
    name = OpenName(path);
    return IsOpenableName(name) ? 0 : kBadFileName;
}

std::uint8_t Open(const std::string& name, FileOwner& file, bool& isDisk) {
    auto created = GuardedCall(win::CreateFileA, name.c_str(), GENERIC_WRITE, DWORD{0}, nullptr,
                               DWORD{OPEN_ALWAYS}, DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
    // An existing file leaves ERROR_ALREADY_EXISTS behind: only the handle tells failure here.
    if (created.result == INVALID_HANDLE_VALUE) {
        return created.report.number;
    }
    file.reset(created.result);

    isDisk = GuardedCall(win::GetFileType, file.get()).result == FILE_TYPE_DISK;
    if (isDisk) {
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
