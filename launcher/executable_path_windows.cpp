#include "launcher/executable_path.h"

#include <array>

#include "platform/windows_calls.h"

namespace marklaunch {

namespace {

constexpr DWORD kPathBufferSize = 260;
constexpr char kUnknownName[] = "Naam kon niet worden bepaald";

}  // namespace

std::string GetExecutablePath() {
    // One zero byte more than the system is told of: the content always ends in a NUL, even when
    // the system fills the whole buffer without one.
    std::array<char, kPathBufferSize + 1> buffer{};
    HMODULE self = win::GetModuleHandleA(nullptr);
    if (win::GetModuleFileNameA(self, buffer.data(), kPathBufferSize) == 0) {
        return kUnknownName;
    }
    return std::string(buffer.data());
}

}  // namespace marklaunch
