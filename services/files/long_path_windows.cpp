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

bool ExpandShortNames(const char* path, PathBuffer& longForm) {
    WidePathBuffer given{};
    WidePathBuffer expanded{};
    if (!Widen(path, given)) {
        return false;
    }
    const DWORD length = win::GetLongPathNameW(given.data(), expanded.data(), kPathBufferSize);
    // Success is a length below the buffer's size; a larger result is the size it would need.
    return length != 0 && length < kPathBufferSize && NarrowWithoutLoss(expanded.data(), longForm);
}

}  // namespace

std::optional<std::string> LongPathWithoutLoss(const std::string& path) {
    PathBuffer longForm{};
    if (!ExpandShortNames(path.c_str(), longForm)) {
        return std::nullopt;
    }
    return std::string(longForm.data());
}

}  // namespace marklaunch
