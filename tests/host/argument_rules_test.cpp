#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/process/argument_rules.h"

namespace marklaunch {
namespace {

using Arguments = std::vector<std::string>;

struct QuoteCase {
    const char* argument;
    const char* quoted;
};

void PrintTo(const QuoteCase& quote, std::ostream* out) {
    *out << testing::PrintToString(std::string(quote.argument));
}

class QuoteTable : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTable, QuotesOnlyWhatABlankTabOrQuoteWouldSplit) {
    EXPECT_EQ(QuoteArgument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QuoteTable,
    testing::Values(QuoteCase{"a.txt", "a.txt"}, QuoteCase{"", R"("")"},
                    QuoteCase{"a b", R"("a b")"}, QuoteCase{"a\tb", "\"a\tb\""},
                    QuoteCase{R"(say "hi")", R"("say \"hi\"")"}, QuoteCase{R"(")", R"("\"")"},
                    // Backslashes are doubled only before a quote, the closing one included.
                    QuoteCase{R"(C:\Data\)", R"(C:\Data\)"},
                    QuoteCase{R"(C:\My Data\)", R"("C:\My Data\\")"},
                    QuoteCase{R"(a\"b)", R"("a\\\"b")"}, QuoteCase{R"(a\\"b)", R"("a\\\\\"b")"},
                    QuoteCase{R"(a\b c)", R"("a\b c")"},
                    // Bytes are bytes: no conversion, and other control bytes need no quotes.
                    QuoteCase{"caf\xC3\xA9\x80\xFF", "caf\xC3\xA9\x80\xFF"},
                    QuoteCase{"a\nb", "a\nb"}));

TEST(QuoteArguments, JoinsTheQuotedArgumentsByOneBlank) {
    EXPECT_EQ(QuoteArguments({}), "");
    EXPECT_EQ(QuoteArguments({"notepad.exe", R"(C:\Data\a.txt)"}), R"(notepad.exe C:\Data\a.txt)");
    EXPECT_EQ(QuoteArguments({"sh", "-c", R"(cat "$0")", ""}), R"(sh -c "cat \"$0\"" "")");
    EXPECT_EQ(QuoteArguments({"", ""}), R"("" "")");
}

struct SplitCase {
    const char* commandLine;
    Arguments arguments;
};

void PrintTo(const SplitCase& split, std::ostream* out) {
    *out << testing::PrintToString(std::string(split.commandLine));
}

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, FollowsTheWindowsArgumentRules) {
    EXPECT_EQ(SplitArguments(GetParam().commandLine), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitTable,
    testing::Values(SplitCase{"", {}}, SplitCase{" \t ", {}},
                    SplitCase{"a  b\tc ", {"a", "b", "c"}}, SplitCase{R"("a b" c)", {"a b", "c"}},
                    SplitCase{R"(a"b c"d)", {"ab cd"}}, SplitCase{R"("" x "")", {"", "x", ""}},
                    SplitCase{R"("unclosed quote)", {"unclosed quote"}},
                    // 2n backslashes and a quote: n backslashes, and the quote opens or closes.
                    SplitCase{R"(a\\"b c")", {R"(a\b c)"}},
                    // 2n+1 backslashes and a quote: n backslashes and a literal quote.
                    SplitCase{R"(a\"b)", {R"(a"b)"}}, SplitCase{R"(a\\\"b)", {R"(a\"b)"}},
                    // Backslashes before anything else are literal, also at the end.
                    SplitCase{R"(C:\Data\ x\\)", {R"(C:\Data\)", R"(x\\)"}},
                    // The first argument follows the same rules.
                    SplitCase{R"("C:\My Tools\run" -x)", {R"(C:\My Tools\run)", "-x"}},
                    // Only blank and tab separate.
                    SplitCase{"a\nb\rc\vd", {"a\nb\rc\vd"}}));

// The launcher passes its arguments through one command line: whatever they are, the child must
// get them back unchanged.
TEST(ArgumentRules, SplittingTheQuotedArgumentsGivesThemBackForRandomByteVectors) {
    std::mt19937 random(20240314);
    // Mostly the bytes that the rules treat specially, and now and then any other byte but NUL.
    const std::string special = "\\\\\\\"\" \ta";
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(special.size()) + 3);
    std::uniform_int_distribution<int> anyByte(1, 255);
    for (int round = 0; round < 50000; ++round) {
        Arguments arguments(count(random));
        for (std::string& argument : arguments) {
            argument.resize(length(random));
            for (char& byte : argument) {
                const int which = pick(random);
                byte = which < static_cast<int>(special.size())
                           ? special[which]
                           : static_cast<char>(anyByte(random));
            }
        }
        const std::string line = QuoteArguments(arguments);
        ASSERT_EQ(SplitArguments(line), arguments)
            << "command line " << testing::PrintToString(line);
    }
}

}  // namespace
}  // namespace marklaunch
