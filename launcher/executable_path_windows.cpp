#include "launcher/executable_path.h"

#include <array>

#include "launcher/path_prefix.h"
#include "platform/windows_calls.h"

namespace marklaunch {

namespace {

constexpr DWORD kPathBufferSize = 260;
constexpr char kUnknownName[] = "Naam kon niet worden bepaald";

// One zero byte more than the system is told of: the content always ends in a NUL, even when
// the system fills the whole buffer without one.
using PathBuffer = std::array<char, kPathBufferSize + 1>;

// The path with every short (8.3) name in it expanded, or nothing when the system cannot tell
// or the long form does not fit the buffer. A "\\?\" prefix stays in the system's answer.
bool ExpandShortNames(const char* path, PathBuffer& longForm) {
    const DWORD length = win::GetLongPathNameA(path, longForm.data(), kPathBufferSize);
    // Success is a length below the buffer's size; a larger result is the size it would need.
    return length != 0 && length < kPathBufferSize;
}

}  // namespace

std::string GetExecutablePath() {
    PathBuffer given{};
    HMODULE self = win::GetModuleHandleA(nullptr);
    const DWORD length = win::GetModuleFileNameA(self, given.data(), kPathBufferSize);
    if (length == 0) {
        return kUnknownName;
    }
    // The system gives the path in the form the process was started with: short names stay
    // short and a "\\?\" prefix stays, so one exe would have a marker name for every way of
    // starting it. A path the system had to cut names no file: it is kept as cut, at 259 or 260
    // bytes, never made shorter.
    if (length >= kPathBufferSize) {
        return std::string(given.data());
    }
    PathBuffer longForm{};
    if (!ExpandShortNames(given.data(), longForm)) {
        return std::string(given.data());
    }
    return WithoutNamespacePrefix(longForm.data());
}

}  // namespace marklaunch
