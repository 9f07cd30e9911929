/*
 * Checks RenderTerminalText, which turns any bytes into what is written to a terminal. Under a
 * UTF-8 locale, C0 controls and DEL become their Unicode control pictures, C1 controls and each
 * byte of an invalid sequence become U+FFFD, and valid characters pass unchanged. Under any other
 * locale, each byte outside printable ASCII becomes one '?'. ColoursWanted is checked against the
 * NO_COLOR and TERM values.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/console/terminal_text.h"

namespace marklaunch {
namespace {

// One row: the input bytes and the expected output under each kind of locale.
struct RenderCase {
    const char* what;
    std::string text;
    std::string utf8;   // what a terminal under a UTF-8 locale is sent
    std::string ascii;  // and under any other locale
};

void PrintTo(const RenderCase& render, std::ostream* out) {
    *out << render.what;
}

class TerminalText : public testing::TestWithParam<RenderCase> {};

TEST_P(TerminalText, ShowsEveryByteAndSendsNoControlByte) {
    EXPECT_EQ(RenderTerminalText(GetParam().text, true), GetParam().utf8);
    EXPECT_EQ(RenderTerminalText(GetParam().text, false), GetParam().ascii);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalText,
    testing::Values(
        RenderCase{"plain ASCII", "/tmp/a b/marklaunch.startingapp",
                   "/tmp/a b/marklaunch.startingapp", "/tmp/a b/marklaunch.startingapp"},
        RenderCase{"empty", "", "", ""},
        RenderCase{"NUL, BEL, tab, CR, LF", std::string("\0\a\t\r\n", 5),
                   "\u2400\u2407\u2409\u240D\u240A", "?????"},
        RenderCase{"ESC of an injected sequence", "a\x1B[2Jb", "a\u241B[2Jb", "a?[2Jb"},
        RenderCase{"unit separator and DEL", "\x1F\x7F", "\u241F\u2421", "??"},
        RenderCase{"two- three- and four-byte characters",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf?? ??? ????"},
        RenderCase{"wide characters pass for the terminal to count", "\xE6\x97\xA5\xE6\x9C\xAC",
                   "\xE6\x97\xA5\xE6\x9C\xAC", "??????"},
        RenderCase{"C1 controls encoded in UTF-8 (CSI, NEL)",
                   "a\xC2\x9B"
                   "b\xC2\x85",
                   "a\uFFFDb\uFFFD", "a??b??"},
        RenderCase{"U+0080 and U+009F, the first and last C1 controls", "\xC2\x80\xC2\x9F",
                   "\uFFFD\uFFFD", "????"},
        RenderCase{"U+00A0, the first after the C1 controls", "\xC2\xA0", "\xC2\xA0", "??"},
        RenderCase{"a raw C1 byte",
                   "a\x9B"
                   "b",
                   "a\uFFFDb", "a?b"},
        RenderCase{"Latin-1 bytes are invalid UTF-8, one replacement each", "caf\xE9\xFF",
                   "caf\uFFFD\uFFFD", "caf??"},
        RenderCase{"a sequence cut short, then ASCII",
                   "\xE2\x82"
                   "A",
                   "\uFFFD\uFFFDA", "??A"},
        RenderCase{"a sequence cut short at the end", "A\xF0\x9F\x98", "A\uFFFD\uFFFD\uFFFD",
                   "A???"},
        RenderCase{"overlong forms", "\xC0\xAF\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
                   "?????"},
        RenderCase{"surrogates and beyond U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80",
                   "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "???????"},
        RenderCase{"lead bytes F5 to FF begin no sequence",
                   "\xF5\x80\x80\x80\xF7\xBF\xBF\xBF\xF8\x88\x80\x80\x80\xFF",
                   "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"
                   "\uFFFD\uFFFD",
                   "??????????????"},
        RenderCase{"the last valid code points", "\xED\x9F\xBF\xF4\x8F\xBF\xBF",
                   "\xED\x9F\xBF\xF4\x8F\xBF\xBF", "???????"}));

// A null pointer stands for an unset variable, unlike an empty string.
struct ColourCase {
    const char* noColor;  // null: unset
    const char* term;     // null: unset
    bool colours;
};

// A null char* is printed as "(unset)" because streaming a null pointer to an ostream is
// undefined.
void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << "NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
         << " TERM=" << (c.term ? c.term : "(unset)");
}

class Colours : public testing::TestWithParam<ColourCase> {};

TEST_P(Colours, FollowNoColorAndTheTerminalType) {
    EXPECT_EQ(ColoursWanted(GetParam().noColor, GetParam().term), GetParam().colours);
}

// Expected rules: NO_COLOR set to anything non-empty, even "0", turns colours off; TERM unset,
// empty or "dumb" also turns them off; otherwise they are on.
INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    testing::Values(ColourCase{nullptr, "xterm-256color", true}, ColourCase{nullptr, "linux", true},
                    // An empty NO_COLOR asks for nothing.
                    ColourCase{"", "xterm", true}, ColourCase{"1", "xterm", false},
                    ColourCase{"0", "xterm", false}, ColourCase{nullptr, "dumb", false},
                    ColourCase{nullptr, nullptr, false}, ColourCase{nullptr, "", false},
                    ColourCase{"1", "dumb", false}));

}  // namespace
}  // namespace marklaunch
