#include "services/console/terminal_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace marklaunch {

namespace {

constexpr char kEsc = '\x1B';
constexpr std::size_t kLongestSequence = 16;  // a longer "sequence" is noise, not a key

constexpr std::uint8_t kEscScanCode = 0x01;
constexpr std::uint8_t kBackspaceScanCode = 0x0E;
constexpr std::uint8_t kTabScanCode = 0x0F;
constexpr std::uint8_t kEnterScanCode = 0x1C;
constexpr std::uint8_t kSpaceScanCode = 0x39;

// Scan codes (set 1) of a US keyboard's character keys, row by row, unshifted and shifted.
struct KeyRow {
    std::uint8_t firstScanCode;
    std::string_view plain;
    std::string_view shifted;
};
constexpr std::array<KeyRow, 4> kKeyRows = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

std::uint8_t ScanCodeOfCharacter(std::uint8_t character) {
    switch (character) {
        case 0x00:  // Ctrl+Space
        case ' ':
            return kSpaceScanCode;
        case 0x08:
        case 0x7F:
            return kBackspaceScanCode;
        case '\t':
            return kTabScanCode;
        case '\r':
        case '\n':
            return kEnterScanCode;
        case 0x1B:
            return kEscScanCode;
        default:
            break;
    }
    // Ctrl with a letter sends the letter's position in the alphabet.
    if (character >= 0x01 && character <= 0x1A) {
        character = static_cast<std::uint8_t>('a' + character - 1);
    }
    for (const KeyRow& row : kKeyRows) {
        for (std::string_view keys : {row.plain, row.shifted}) {
            const std::size_t at = keys.find(static_cast<char>(character));
            if (at != std::string_view::npos) {
                return static_cast<std::uint8_t>(row.firstScanCode + at);
            }
        }
    }
    return 0;
}

ConsoleEvent CharacterKey(std::uint8_t character, bool altDown) {
    return {true, true, character, ScanCodeOfCharacter(character), altDown};
}

ConsoleEvent KeyWithoutCharacter(std::uint8_t scanCode) {
    return {true, true, 0, scanCode, false};
}

bool IsParameterOrIntermediate(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

// The bytes of the UTF-8 character that starts with `lead`, 1 for anything but a lead byte.
std::size_t Utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

bool IsWholeCharacter(std::string_view bytes, bool utf8) {
    const std::size_t length = utf8 ? Utf8Length(static_cast<std::uint8_t>(bytes[0])) : 1;
    const std::uint8_t last = static_cast<std::uint8_t>(bytes.back());
    return bytes.size() >= length || (bytes.size() > 1 && (last < 0x80 || last > 0xBF));
}

// ESC [ or ESC O and what followed.
bool IsWholeSequence(std::string_view bytes) {
    if (bytes.size() == 2) {
        return false;
    }
    if (bytes == "\x1B[[") {
        return false;
    }
    if (bytes.size() == 4 && bytes.substr(0, 3) == "\x1B[[") {
        return true;
    }
    // A final byte (40h-7Eh) ends the sequence; so does any byte that cannot be inside one.
    const std::uint8_t last = static_cast<std::uint8_t>(bytes.back());
    return !IsParameterOrIntermediate(last) || bytes.size() >= kLongestSequence;
}

// The first number of a sequence's parameters, 0 when there is none.
int FirstParameter(std::string_view parameters) {
    int value = 0;
    for (char byte : parameters) {
        if (byte < '0' || byte > '9') {
            break;
        }
        value = value * 10 + (byte - '0');
    }
    return value;
}

std::uint8_t ScanCodeOfFinal(char final) {
    switch (final) {
        case 'A':
            return 0x48;  // up
        case 'B':
            return 0x50;  // down
        case 'C':
            return 0x4D;  // right
        case 'D':
            return 0x4B;  // left
        case 'E':
            return 0x4C;  // keypad 5
        case 'F':
            return 0x4F;  // End
        case 'H':
            return 0x47;  // Home
        case 'P':
            return 0x3B;  // F1 to F4
        case 'Q':
            return 0x3C;
        case 'R':
            return 0x3D;
        case 'S':
            return 0x3E;
        default:
            return 0;
    }
}

// ESC [ n ~ : the editing keys and F5 to F12 by number.
std::uint8_t ScanCodeOfNumber(int number) {
    switch (number) {
        case 1:
        case 7:
            return 0x47;  // Home
        case 2:
            return 0x52;  // Insert
        case 3:
            return 0x53;  // Delete
        case 4:
        case 8:
            return 0x4F;  // End
        case 5:
            return 0x49;  // Page Up
        case 6:
            return 0x51;  // Page Down
        case 23:
            return 0x57;  // F11
        case 24:
            return 0x58;  // F12
        default:
            break;
    }
    if (number >= 11 && number <= 15) {
        return static_cast<std::uint8_t>(0x3B + number - 11);  // F1 to F5
    }
    if (number >= 17 && number <= 21) {
        return static_cast<std::uint8_t>(0x40 + number - 17);  // F6 to F10
    }
    return 0;
}

ConsoleEvent SequenceKey(std::string_view bytes) {
    const char introducer = bytes[1];
    const char final = bytes.back();
    const std::string_view parameters = bytes.substr(2, bytes.size() - 3);
    if (introducer == '[' && parameters == "[" && final >= 'A' && final <= 'E') {
        return KeyWithoutCharacter(static_cast<std::uint8_t>(0x3B + final - 'A'));
    }
    if (introducer == '[' && final == 'Z') {
        return CharacterKey('\t', false);  // Shift+Tab
    }
    if (introducer == '[' && final == '~') {
        return KeyWithoutCharacter(ScanCodeOfNumber(FirstParameter(parameters)));
    }
    return KeyWithoutCharacter(ScanCodeOfFinal(final));
}

}  // namespace

bool IsWholeKey(std::string_view bytes, bool utf8) {
    if (bytes.empty()) {
        return false;
    }
    if (bytes[0] != kEsc) {
        return IsWholeCharacter(bytes, utf8);
    }
    if (bytes.size() == 1) {
        return false;
    }
    if (bytes[1] != '[' && bytes[1] != 'O') {
        return true;
    }
    return IsWholeSequence(bytes);
}

KeyGap GapBeforeNextByte(std::string_view bytes, bool utf8) {
    const bool characterGoesOn =
        utf8 && !bytes.empty() && bytes[0] != kEsc && !IsWholeCharacter(bytes, utf8);
    return characterGoesOn ? KeyGap::kCharacter : KeyGap::kEscape;
}

ConsoleEvent TerminalKeyEvent(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    if (bytes[0] != kEsc) {
        return CharacterKey(static_cast<std::uint8_t>(bytes[0]), false);
    }
    if (bytes.size() == 1) {
        return CharacterKey(static_cast<std::uint8_t>(kEsc), false);
    }
    if (bytes.size() == 2 || (bytes[1] != '[' && bytes[1] != 'O')) {
        return CharacterKey(static_cast<std::uint8_t>(bytes[1]), true);
    }
    return SequenceKey(bytes);
}

}  // namespace marklaunch
