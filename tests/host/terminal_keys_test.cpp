/*
 * Checks how the bytes a terminal sends are cut into keys and turned into the key text expected on
 * Windows. For each row, no proper prefix of the key's bytes may count as whole, and each must ask
 * for the wait that fits its first byte. The full bytes must be whole unless only the short wait
 * can end the key. KeyText of the event built from the bytes then gives the row's text, where a
 * key without a character is a NUL byte followed by a scan code. A last test grows an unfinished
 * escape sequence until it is cut.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/console/key_classification.h"
#include "services/console/terminal_keys.h"

namespace marklaunch {
namespace {

struct TerminalKeyCase {
    const char* what;
    std::string bytes;  // one key as the terminal sends it
    // Whether the bytes are read as UTF-8, where a lead byte waits for its continuation bytes;
    // only the 0xE9 row turns it off, and that byte is then one key by itself.
    bool utf8;
    bool endsByWaiting;  // no byte can tell that the key is over: the short wait does
    std::string text;    // the key text, as KeyText gives it on Windows
};

// Built from two chars so that the leading NUL is kept, where a string literal would stop at it;
// Extended(0x48) gives the bytes 00 48.
std::string Extended(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// Google Test names a failing parameter through PrintTo; only the description is printed, not the
// raw key bytes.
void PrintTo(const TerminalKeyCase& key, std::ostream* out) {
    *out << key.what;
}

class TerminalKeys : public testing::TestWithParam<TerminalKeyCase> {};

TEST_P(TerminalKeys, AreReadWholeAndGiveTheWindowsKeyText) {
    const TerminalKeyCase& key = GetParam();
    // Every key of the table that does not start with Esc and goes on is a UTF-8 character: its
    // lead byte waits the long wait, an escape sequence the short one.
    const KeyGap gap = key.bytes[0] == '\x1B' ? KeyGap::kEscape : KeyGap::kCharacter;
    // Only proper prefixes are tried, so a one-byte key runs no iteration; "\x1B[A" tries "\x1B"
    // and "\x1B[", both expecting the escape wait.
    for (std::size_t length = 1; length < key.bytes.size(); ++length) {
        EXPECT_FALSE(IsWholeKey(key.bytes.substr(0, length), key.utf8))
            << "already whole after " << length << " bytes";
        EXPECT_EQ(GapBeforeNextByte(key.bytes.substr(0, length), key.utf8), gap)
            << "the wait after " << length << " bytes";
    }
    EXPECT_EQ(IsWholeKey(key.bytes, key.utf8), !key.endsByWaiting);
    EXPECT_EQ(KeyText(TerminalKeyEvent(key.bytes)), std::optional<std::string>(key.text));
}

// Rows without Esc: a multibyte character's text is its lead byte alone, and a lead byte followed
// by "a", which cannot continue it, is already whole at two bytes.
INSTANTIATE_TEST_SUITE_P(
    PlainBytes, TerminalKeys,
    testing::Values(
        TerminalKeyCase{"a", "a", true, false, "a"}, TerminalKeyCase{"A", "A", true, false, "A"},
        TerminalKeyCase{"Enter", "\r", true, false, "\r"},
        TerminalKeyCase{"Ctrl+C arrives as a key", "\x03", true, false, "\x03"},
        TerminalKeyCase{"Ctrl+Space", std::string(1, '\0'), true, false, Extended(0x39)},
        TerminalKeyCase{"Backspace", "\x7F", true, false, "\x7F"},
        TerminalKeyCase{"a byte of 80h and above outside UTF-8", "\xE9", false, false, "\xE9"},
        TerminalKeyCase{"a two-byte character", "\xC3\xA9", true, false, "\xC3"},
        TerminalKeyCase{"a four-byte character", "\xF0\x9F\x98\x80", true, false, "\xF0"},
        TerminalKeyCase{"a lead byte followed by a new key",
                        "\xC3"
                        "a",
                        true, false, "\xC3"}));

// Esc followed by a letter gives an extended key, and Esc followed by a digit gives the digit
// alone. Esc before "[" or "O" ends only by waiting, since those bytes begin CSI and SS3
// sequences. Sequences that are unknown or broken by a control byte are still one key, with scan
// code 0.
INSTANTIATE_TEST_SUITE_P(
    Escapes, TerminalKeys,
    testing::Values(TerminalKeyCase{"Esc alone", "\x1B", true, true, "\x1B"},
                    TerminalKeyCase{"Alt+X", "\x1Bx", true, false, Extended(0x2D)},
                    TerminalKeyCase{"Alt+Shift+Q", "\x1BQ", true, false, Extended(0x10)},
                    TerminalKeyCase{"Alt+1 is no letter",
                                    "\x1B"
                                    "1",
                                    true, false, "1"},
                    TerminalKeyCase{"Alt+[ ends by waiting", "\x1B[", true, true, "["},
                    TerminalKeyCase{"Alt+O ends by waiting", "\x1BO", true, true, Extended(0x18)},
                    TerminalKeyCase{"Alt+Esc", "\x1B\x1B", true, false, "\x1B"},
                    TerminalKeyCase{"cursor up (CSI)", "\x1B[A", true, false, Extended(0x48)},
                    TerminalKeyCase{"cursor down (SS3)", "\x1BOB", true, false, Extended(0x50)},
                    TerminalKeyCase{"cursor right", "\x1B[C", true, false, Extended(0x4D)},
                    TerminalKeyCase{"cursor left", "\x1B[D", true, false, Extended(0x4B)},
                    TerminalKeyCase{"Ctrl+cursor left", "\x1B[1;5D", true, false, Extended(0x4B)},
                    TerminalKeyCase{"Home", "\x1B[H", true, false, Extended(0x47)},
                    TerminalKeyCase{"End", "\x1B[4~", true, false, Extended(0x4F)},
                    TerminalKeyCase{"Insert", "\x1B[2~", true, false, Extended(0x52)},
                    TerminalKeyCase{"Delete", "\x1B[3~", true, false, Extended(0x53)},
                    TerminalKeyCase{"Page Up", "\x1B[5~", true, false, Extended(0x49)},
                    TerminalKeyCase{"Page Down", "\x1B[6~", true, false, Extended(0x51)},
                    TerminalKeyCase{"F1 (SS3)", "\x1BOP", true, false, Extended(0x3B)},
                    TerminalKeyCase{"F4 (SS3)", "\x1BOS", true, false, Extended(0x3E)},
                    TerminalKeyCase{"Shift+F1", "\x1B[1;2P", true, false, Extended(0x3B)},
                    TerminalKeyCase{"F1 of the Linux console", "\x1B[[A", true, false,
                                    Extended(0x3B)},
                    TerminalKeyCase{"F5", "\x1B[15~", true, false, Extended(0x3F)},
                    TerminalKeyCase{"F6", "\x1B[17~", true, false, Extended(0x40)},
                    TerminalKeyCase{"F10", "\x1B[21~", true, false, Extended(0x44)},
                    TerminalKeyCase{"F12", "\x1B[24~", true, false, Extended(0x58)},
                    TerminalKeyCase{"Shift+Tab", "\x1B[Z", true, false, "\t"},
                    TerminalKeyCase{"an unknown sequence is still one key", "\x1B[99x", true, false,
                                    Extended(0x00)},
                    TerminalKeyCase{"a sequence broken by a control byte", "\x1B[1\x03", true,
                                    false, Extended(0x00)}));

// Adds ';' after "\x1B[" until the key counts as whole; the assert fails the test once 64 bytes
// are reached rather than looping forever, and the cut key still gives scan code 0.
TEST(TerminalKeys, AnEndlessSequenceIsCutToOneKey) {
    std::string bytes = "\x1B[";
    while (!IsWholeKey(bytes, true)) {
        ASSERT_LT(bytes.size(), 64u);
        bytes += ';';
    }
    EXPECT_EQ(KeyText(TerminalKeyEvent(bytes)), Extended(0x00));
}

}  // namespace
}  // namespace marklaunch
