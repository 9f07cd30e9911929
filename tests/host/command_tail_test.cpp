#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/command_tail.h"

namespace marklaunch {
namespace {

// The tail of a command line held in a buffer of exactly its size, so that AddressSanitizer
// catches any read past the terminating NUL.
std::string TailOf(const std::string& commandLine) {
    std::vector<char> exact(commandLine.begin(), commandLine.end());
    exact.push_back('\0');
    SetCommandTailPosition(SkipProgramName(exact.data()));
    std::string tail = GetCommandTail();
    SetCommandTailPosition("");
    return tail;
}

struct TailCase {
    const char* commandLine;
    const char* tail;
};

void PrintTo(const TailCase& tail, std::ostream* out) {
    *out << testing::PrintToString(std::string(tail.commandLine));
}

class CommandTailTable : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTable, TailIsEverythingBehindTheProgramName) {
    EXPECT_EQ(TailOf(GetParam().commandLine), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CommandTailTable,
    testing::Values(
        // Quoted name: blanks after the closing quote are skipped, nothing else.
        TailCase{R"("C:\Tools\run.exe" notepad.exe C:\Data\a.txt)", R"(notepad.exe C:\Data\a.txt)"},
        TailCase{R"("C:\Program Files\run.exe"   "C:\Program Files\App\app.exe" -x  )",
                 R"("C:\Program Files\App\app.exe" -x  )"},
        TailCase{"\"C:\\Tools\\run.exe\"\tapp.exe", "\tapp.exe"},
        TailCase{R"("C:\Tools\run.exe"app.exe -v)", "app.exe -v"},
        TailCase{R"("" app.exe)", "app.exe"}, TailCase{R"("C:\Tools\run.exe")", ""},
        TailCase{R"("C:\Tools\run.exe"  )", ""},
        // A leading blank: the name is empty.
        TailCase{"  app.exe /s", "app.exe /s"},
        // Unquoted name: ends at the first byte of 20h or less.
        TailCase{"run.exe  app.exe /s", "app.exe /s"}, TailCase{"run.exe \tapp.exe", "\tapp.exe"},
        TailCase{"run.exe\tapp.exe", "\tapp.exe"}, TailCase{R"(ru"n.exe app.exe)", "app.exe"},
        TailCase{"run.exe", ""}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CommandTailTable,
    testing::Values(
        // Nothing at all, or a quote that is never closed: the whole line is the name.
        TailCase{"", ""}, TailCase{R"("C:\Tools\run.exe app.exe)", ""}, TailCase{"\"", ""},
        TailCase{"run.exe   ", ""},
        // A control byte first is the first byte of an unquoted name.
        TailCase{"\trun.exe app.exe", "app.exe"}, TailCase{"\x01 app.exe", "app.exe"},
        // CR and LF end an unquoted name like a tab and stay in the tail.
        TailCase{"run.exe\r\napp.exe", "\r\napp.exe"},
        // Quotes, inner and trailing blanks and tabs stay in the tail.
        TailCase{R"(run.exe app.exe "a b"  x	)", "app.exe \"a b\"  x\t"},
        // Bytes of 80h and above are ordinary bytes, in the name and in the tail.
        TailCase{"r\xE9n.exe \x80\xFF caf\xE9", "\x80\xFF caf\xE9"},
        TailCase{"\"C:\\\xC4\\run.exe\" \xE9t\xE9", "\xE9t\xE9"}));

TEST(CommandTail, IsTheSameTextAtEveryCall) {
    static const char kLine[] = "run.exe app.exe -x";
    SetCommandTailPosition(SkipProgramName(kLine));
    EXPECT_EQ(GetCommandTail(), "app.exe -x");
    EXPECT_EQ(GetCommandTail(), "app.exe -x");
    SetCommandTailPosition("");
}

}  // namespace
}  // namespace marklaunch
