#include "launcher/executable_path.h"

#include <array>
#include <optional>
#include <string>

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
    const std::wstring path(reported.data());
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
