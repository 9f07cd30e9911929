/*
 * Checks KeyText, which turns a console event into the text that ends a wait, or into nothing when
 * the wait goes on. Each row gives an event, a label used in failure messages, and the expected
 * text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/console/key_classification.h"

namespace marklaunch {
namespace {

struct KeyCase {
    const char* what;
    ConsoleEvent event;
    // When text is empty, the event must not end the wait.
    std::optional<std::string> text;
};

// The brace form keeps the leading NUL in the string; for F1 it gives the two bytes 00h 3Bh.
std::string Extended(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.what;
}

class KeyTexts : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTexts, DecideWhetherAnEventEndsTheWait) {
    EXPECT_EQ(KeyText(GetParam().event), GetParam().text) << GetParam().what;
}

// Judged by the row labels, the event positions are: key event, key down, character, scan code,
// and Alt. Shift, Ctrl, Alt and the lock keys alone give nothing. Keys with no character give NUL
// and the scan code, except Esc. With Alt, letter keys (0x10–0x19, 0x1E, 0x2D, 0x32) give the
// extended form even when a character comes, while digits and commas give the character itself.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTexts,
    testing::Values(
        KeyCase{"mouse or focus event", {false, true, 'a', 0x1E, false}, std::nullopt},
        KeyCase{"key release", {true, false, 'a', 0x1E, false}, std::nullopt},
        KeyCase{"A", {true, true, 'a', 0x1E, false}, "a"},
        KeyCase{"Esc without a character", {true, true, 0, 0x01, false}, "\x1B"},
        KeyCase{"Esc with its character", {true, true, 0x1B, 0x01, false}, "\x1B"},
        KeyCase{"Ctrl alone", {true, true, 0, 0x1D, false}, std::nullopt},
        KeyCase{"left Shift alone", {true, true, 0, 0x2A, false}, std::nullopt},
        KeyCase{"right Shift alone", {true, true, 0, 0x36, false}, std::nullopt},
        KeyCase{"Alt alone", {true, true, 0, 0x38, true}, std::nullopt},
        KeyCase{"Caps Lock", {true, true, 0, 0x3A, false}, std::nullopt},
        KeyCase{"Num Lock", {true, true, 0, 0x45, false}, std::nullopt},
        KeyCase{"Scroll Lock", {true, true, 0, 0x46, false}, std::nullopt},
        KeyCase{"F1", {true, true, 0, 0x3B, false}, Extended(0x3B)},
        KeyCase{"cursor up", {true, true, 0, 0x48, false}, Extended(0x48)},
        KeyCase{"Alt+X", {true, true, 'x', 0x2D, true}, Extended(0x2D)},
        KeyCase{"AltGr+Q giving a character", {true, true, '@', 0x10, true}, Extended(0x10)},
        KeyCase{"Alt+P, last of the top letter row", {true, true, 'p', 0x19, true}, Extended(0x19)},
        KeyCase{"Alt+A, first of the middle row", {true, true, 'a', 0x1E, true}, Extended(0x1E)},
        KeyCase{"Alt+M, last of the bottom row", {true, true, 'm', 0x32, true}, Extended(0x32)},
        KeyCase{"Alt+1 is no letter", {true, true, '1', 0x02, true}, "1"},
        KeyCase{"Alt+comma is no letter", {true, true, ',', 0x33, true}, ","},
        KeyCase{"Ctrl+C", {true, true, 0x03, 0x2E, false}, "\x03"},
        KeyCase{"a byte of 80h and above", {true, true, 0xE9, 0x03, false}, "\xE9"}));

}  // namespace
}  // namespace marklaunch
