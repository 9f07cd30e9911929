/*
 * Checks the text conversions. DecodeUtf8 keeps ASCII and valid sequences, and maps each byte of
 * an invalid sequence to 0xDC00 plus the byte, so 0xE9 gives 0xDCE9. DecodeUtf16 joins surrogate
 * pairs and passes a lone surrogate through. AppendUtf8 writes one to four bytes, and U+FFFD for a
 * surrogate.
 */
#include <gtest/gtest.h>

#include "services/files/unicode_text.h"

namespace marklaunch {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u32string codePoints;
};

void PrintTo(const DecodeCase& decode, std::ostream* out) {
    *out << decode.name;
}

class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, EscapesEachByteOfAnInvalidSequence) {
    EXPECT_EQ(DecodeUtf8(GetParam().bytes), GetParam().codePoints);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decoding,
    testing::Values(DecodeCase{"ascii", "a b", U"a b"},
                    DecodeCase{"two bytes", "\xC3\xA9", U"\u00E9"},
                    DecodeCase{"three bytes", "\xE2\x82\xAC", U"\u20AC"},
                    DecodeCase{"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
                    DecodeCase{"lone continuation", "\x80x", {0xDC80, U'x'}},
                    DecodeCase{"cut short", "\xC3(", {0xDCC3, U'('}},
                    DecodeCase{"cut at the end", "a\xE2\x82", {U'a', 0xDCE2, 0xDC82}},
                    DecodeCase{"overlong", "\xC0\xAF", {0xDCC0, 0xDCAF}},
                    DecodeCase{"surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
                    DecodeCase{
                        "past U+10FFFF", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
                    DecodeCase{"latin-1 byte", "caf\xE9", {U'c', U'a', U'f', 0xDCE9}},
                    DecodeCase{"nul and controls", std::string("\0\x1b", 2), {0, 0x1B}}));

TEST(Utf16Decoding, JoinsPairsAndKeepsALoneSurrogate) {
    EXPECT_EQ(DecodeUtf16(u"a\U0001F600"), U"a\U0001F600");
    // A high surrogate followed by no low one stays 0xD83D.
    EXPECT_EQ(DecodeUtf16(std::u16string{0xD83D, u'x'}), (std::u32string{0xD83D, U'x'}));
    // 0xDCE9, a lone low surrogate, is the same value DecodeUtf8 gives the byte 0xE9.
    EXPECT_EQ(DecodeUtf16(std::u16string{0xDCE9}), std::u32string{0xDCE9});
}

TEST(Utf8Encoding, WritesEachLengthAndReplacesASurrogate) {
    std::string text;
    for (const char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xDC80}}) {
        AppendUtf8(text, c);
    }
    // EF BF BD is U+FFFD, written for 0xDC80.
    EXPECT_EQ(text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace marklaunch
