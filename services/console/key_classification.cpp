#include "services/console/key_classification.h"

#include <algorithm>
#include <array>

namespace marklaunch {

namespace {

constexpr std::uint8_t kEscScanCode = 0x01;
constexpr std::uint8_t kEscCharacter = 0x1B;

// Ctrl, left Shift, right Shift, Alt, Caps Lock, Num Lock, Scroll Lock (scan code set 1).
constexpr std::array<std::uint8_t, 7> kLoneKeys = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};

bool IsLoneKey(std::uint8_t scanCode) {
    return std::find(kLoneKeys.begin(), kLoneKeys.end(), scanCode) != kLoneKeys.end();
}

// The letter rows Q to P, A to L and Z to M.
bool IsLetterKey(std::uint8_t scanCode) {
    return (scanCode >= 0x10 && scanCode <= 0x19) || (scanCode >= 0x1E && scanCode <= 0x26) ||
           (scanCode >= 0x2C && scanCode <= 0x32);
}

std::string ExtendedKey(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

std::string CharacterKey(std::uint8_t character) {
    return std::string(1, static_cast<char>(character));
}

}  // namespace

std::optional<std::string> KeyText(const ConsoleEvent& event) {
    if (!event.isKeyEvent || !event.keyDown) {
        return std::nullopt;
    }
    if (event.character == 0) {
        // Esc counts even when the console reports no character for it.
        if (event.scanCode == kEscScanCode) {
            return CharacterKey(kEscCharacter);
        }
        if (IsLoneKey(event.scanCode)) {
            return std::nullopt;
        }
        return ExtendedKey(event.scanCode);
    }
    if (event.altDown && IsLetterKey(event.scanCode)) {
        return ExtendedKey(event.scanCode);
    }
    return CharacterKey(event.character);
}

}  // namespace marklaunch
