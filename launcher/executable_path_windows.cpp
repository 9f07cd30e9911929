#include "launcher/executable_path.h"

#include <array>
#include <optional>
#include <string>

#include "platform/device_names.h"
#include "platform/windows_calls.h"
#include "services/files/long_path.h"
#include "services/files/path_prefix.h"

namespace marklaunch {

namespace {

constexpr DWORD kPathBufferSize = 260;
constexpr char kUnknownName[] = "Naam kon niet worden bepaald";

// One zero byte more than the system is told of: the content always ends in a NUL, even when
// the system fills the whole buffer without one.
using PathBuffer = std::array<char, kPathBufferSize + 1>;
using WidePathBuffer = std::array<WCHAR, kPathBufferSize + 1>;

// The path as the system gives it in bytes, when it had to cut it to the buffer.
std::string CutPath(HMODULE self) {
    PathBuffer given{};
    win::GetModuleFileNameA(self, given.data(), kPathBufferSize);
    return std::string(given.data());
}

using QueryFullProcessImageNameWCall = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

bool IsFullPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    return drive || path.starts_with(L"\\\\");
}

// Wine tells a process started by the "\\?\" form of a path whose last name is a device name
// (con.exe) only that device's name ("con") as its module's path, by which its marker would be
// the console. The system's own name of the process's image, where it has the call (Vista and
// later), is then the full path; Windows itself keeps the prefix in the module's path.
std::wstring FullImagePath(const std::wstring& reported) {
    if (IsFullPath(reported)) {
        return reported;
    }
    HMODULE kernel = win::GetModuleHandleA("kernel32.dll");
    const auto query = reinterpret_cast<QueryFullProcessImageNameWCall>(
        reinterpret_cast<void (*)()>(win::GetProcAddress(kernel, "QueryFullProcessImageNameW")));
    WidePathBuffer image{};
    DWORD length = kPathBufferSize;
    if (query != nullptr && query(win::GetCurrentProcess(), 0, image.data(), &length) &&
        length > 0 && length < kPathBufferSize) {
        return std::wstring(image.data(), length);
    }
    return reported;
}

// Whether the path's last name is a device name (con.exe): by its plain form, the system's path
// calls answer for the device ("C:\\Tools\\con"), only its "\\?\" form names the file.
bool EndsInDeviceName(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    std::string name;
    for (std::size_t i = separator == std::wstring::npos ? 0 : separator + 1; i < path.size();
         ++i) {
        // Device names are ASCII: any other character makes the name none.
        name += path[i] < 0x80 ? static_cast<char>(path[i]) : '?';
    }
    return platform::IsDeviceName(name);
}

// The path the system calls are asked about: the "\\?\" form where the last name is a device
// name, else the path as it is.
std::wstring AskedForm(const std::wstring& path) {
    const bool prefixed = path.starts_with(L"\\\\?\\");
    if (prefixed || !EndsInDeviceName(path)) {
        return path;
    }
    if (path.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    return L"\\\\?\\" + path;
}

}  // namespace

std::string GetExecutablePath() {
    WidePathBuffer reported{};
    HMODULE self = win::GetModuleHandleA(nullptr);
    const DWORD length = win::GetModuleFileNameW(self, reported.data(), kPathBufferSize);
    if (length == 0) {
        return kUnknownName;
    }
    // A path the system had to cut names no file: it is kept as cut, at 259 or 260 bytes, never
    // made shorter.
    if (length >= kPathBufferSize) {
        return CutPath(self);
    }
    // The system gives the path in the form the process was started with: short names stay
    // short and a "\\?\" prefix stays, so one exe would have a marker name for every way of
    // starting it. Its bytes are asked for in wide text, since the ANSI answer is the best-fit
    // conversion, which for a folder "Ωmega" names a folder "Omega" beside it.
    const std::wstring path = AskedForm(FullImagePath(reported.data()));
    if (const std::optional<std::string> longForm = LongPathWithoutLoss(path)) {
        return WithoutNamespacePrefix(*longForm);
    }
    if (const std::optional<std::string> asReported = NarrowPathWithoutLoss(path)) {
        return *asReported;
    }
    // A name that the code page has no bytes for: only its short form names it in bytes.
    if (const std::optional<std::string> shortForm = ShortPathWithoutLoss(path)) {
        return WithoutNamespacePrefix(*shortForm);
    }
    // No name in bytes at all: no marker rather than one in another folder.
    return {};
}

}  // namespace marklaunch
