#include "services/files/long_path.h"

#include <array>
#include <string_view>

#include "platform/windows_calls.h"

namespace marklaunch {

namespace {

constexpr DWORD kPathBufferSize = 260;

// One zero byte more than the system is told of: the content always ends in a NUL.
using PathBuffer = std::array<char, kPathBufferSize + 1>;
// Every character takes at least one byte in the ANSI code page, so a wide path that does not
// fit this buffer would not fit the byte buffer either.
using WidePathBuffer = std::array<WCHAR, kPathBufferSize + 1>;

// The bytes as wide text, NUL included; false when they do not convert or do not fit.
bool Widen(const char* bytes, WidePathBuffer& wide) {
    return win::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, -1, wide.data(),
                                    kPathBufferSize) != 0;
}

// The wide text in the ANSI code page, only when every character converts to itself: Windows'
// best-fit conversion would turn a folder "Ωmega" into "Omega" and "Дата" into "????", which name
// another folder or none.
bool NarrowWithoutLoss(const WCHAR* wide, PathBuffer& bytes) {
    // UTF-8 as the ANSI code page converts every character, and refuses the flags and the
    // default-character report that the other code pages take.
    const bool utf8 = win::GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    const int length = win::WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1,
                                                bytes.data(), static_cast<int>(kPathBufferSize),
                                                nullptr, utf8 ? nullptr : &usedDefault);
    if (length == 0 || usedDefault) {
        return false;
    }
    // A character without a form of its own in the code page may still map to one that reads
    // back as another character; only a text that reads back the same is the same path.
    WidePathBuffer readBack{};
    return Widen(bytes.data(), readBack) && std::wstring_view(readBack.data()) == wide;
}

std::optional<std::string> Narrowed(const WCHAR* wide) {
    PathBuffer bytes{};
    if (!NarrowWithoutLoss(wide, bytes)) {
        return std::nullopt;
    }
    return std::string(bytes.data());
}

// A path the system gives in a wide buffer: its answer is a length below the buffer's size; a
// larger one is the size it would need, 0 a failure.
using WidePathCall = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
std::optional<std::string> AskForPath(WidePathCall call, const WCHAR* given) {
    WidePathBuffer answer{};
    const DWORD length = call(given, answer.data(), kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize) {
        return std::nullopt;
    }
    return Narrowed(answer.data());
}

}  // namespace

std::optional<std::string> LongPathWithoutLoss(const std::string& path) {
    WidePathBuffer given{};
    if (!Widen(path.c_str(), given)) {
        return std::nullopt;
    }
    return AskForPath(win::GetLongPathNameW, given.data());
}

std::optional<std::string> LongPathWithoutLoss(const std::wstring& path) {
    return AskForPath(win::GetLongPathNameW, path.c_str());
}

std::optional<std::string> NarrowPathWithoutLoss(const std::wstring& path) {
    return Narrowed(path.c_str());
}

std::optional<std::string> ShortPathWithoutLoss(const std::wstring& path) {
    return AskForPath(win::GetShortPathNameW, path.c_str());
}

std::optional<std::string> ShortPathWithoutLoss(const std::string& path) {
    WidePathBuffer given{};
    if (!Widen(path.c_str(), given)) {
        return std::nullopt;
    }
    return AskForPath(win::GetShortPathNameW, given.data());
}

}  // namespace marklaunch
