#include "launcher/executable_path.h"

#include <array>
#include <optional>

#include "launcher/path_prefix.h"
#include "platform/windows_calls.h"
#include "services/files/long_path.h"

namespace marklaunch {

namespace {

constexpr DWORD kPathBufferSize = 260;
constexpr char kUnknownName[] = "Naam kon niet worden bepaald";

// One zero byte more than the system is told of: the content always ends in a NUL, even when
// the system fills the whole buffer without one.
using PathBuffer = std::array<char, kPathBufferSize + 1>;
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
    const std::optional<std::string> longForm = LongPathWithoutLoss(given.data());
    if (!longForm) {
        return std::string(given.data());
    }
    return WithoutNamespacePrefix(*longForm);
}

}  // namespace marklaunch
