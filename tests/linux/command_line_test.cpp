// What the launcher makes of its command line before anything is launched, as env makes of its
// own: --help or --version is answered on standard output, no command at all on standard error, an
// option it does not know is a usage error (125, nothing written); after "--" anything is a
// command, even when it looks like an option.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "emulation.h"
#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

// Stands for the usage text in the table: checked for what it must say rather than word by word.
constexpr char kUsage[] = "<usage>";
constexpr char kLeftBehind[] = "left behind\r\n01-01-2020 = 00:00:00\r\n";
const std::string kTryHelp = "Try 'marklaunch --help' for more information.\n";

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(const TempFolder&)> prepare;
    int exitCode;
    std::string output;  // standard output
    std::string error;   // standard error
    bool launched;       // the marker left behind was rewritten and removed
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

// The usage says what the launcher does, where the marker goes, how it ends and where to read
// more, and fits a terminal of 80 columns.
void ExpectUsage(const std::string& text) {
    EXPECT_TRUE(text.starts_with("Usage: marklaunch [--] PROGRAM [ARGUMENT]...\n")) << text;
    for (const char* needed :
         {"--help", "--version", "waits for it to end", ".startingapp", "bell", "128+N", "125",
          "127", "126", " 2 ", "marklaunch(1)", "exited by itself", "passed on", "the first one"}) {
        EXPECT_NE(text.find(needed), std::string::npos) << "no " << needed << " in\n" << text;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_TRUE(text.ends_with("\n"));
}

class CommandLine : public LauncherTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, IsAnsweredOrLaunched) {
    const CommandLineCase& c = GetParam();
    if (c.launched && c.exitCode != 0 && EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesFailedStarts;
    }
    if (c.prepare) {
        c.prepare(folder_);
    }
    WriteFileBytes(Marker(), kLeftBehind);
    const std::string out = folder_ / "out";
    const std::string err = folder_ / "err";
    Fd output = OutputFile(out);
    Fd error = OutputFile(err);
    StartSpec spec = Spec(c.arguments);
    spec.output = output.get();
    spec.error = error.get();

    Process launcher = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(c.exitCode));

    for (const auto& [seen, expected] :
         {std::pair{ReadFileBytes(out), c.output}, std::pair{ReadFileBytes(err), c.error}}) {
        if (expected == kUsage) {
            ExpectUsage(seen);
        } else {
            EXPECT_EQ(seen, expected);
        }
    }
    if (c.launched) {
        EXPECT_FALSE(Exists(Marker())) << "the marker was not written and removed";
    } else {
        EXPECT_EQ(ReadFileBytes(Marker()), kLeftBehind) << "the marker was touched";
    }
    // Both output streams go to files: the terminal is the console all the same, and shows the
    // marker's path and rings after a launch; an answer leaves it alone.
    EXPECT_EQ(terminal_->Row(0), c.launched ? Marker() : "") << terminal_->Screen();
    EXPECT_EQ(terminal_->bells(), c.launched ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    , CommandLine,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, {}, 0, kUsage, "", false},
        CommandLineCase{
            "Version", {"--version"}, {}, 0, "marklaunch " MARKLAUNCH_VERSION "\n", "", false},
        CommandLineCase{"NoArgument", {}, {}, 2, "", kUsage, false},
        // Whatever follows the option, and by any start of its name, as env answers.
        CommandLineCase{"HelpWithAnArgument", {"--help", "me"}, {}, 0, kUsage, "", false},
        CommandLineCase{"VersionTwice",
                        {"--version", "--version"},
                        {},
                        0,
                        "marklaunch " MARKLAUNCH_VERSION "\n",
                        "",
                        false},
        CommandLineCase{"HelpShortened", {"--he"}, {}, 0, kUsage, "", false},
        // An option it does not know starts nothing: env's usage error and exit status.
        CommandLineCase{"ShortOption",
                        {"-h"},
                        {},
                        125,
                        "",
                        "marklaunch: invalid option -- 'h'\n" + kTryHelp,
                        false},
        CommandLineCase{"ShortOptionsBeforeAProgram",
                        {"-xi", "sleep", "1"},
                        {},
                        125,
                        "",
                        "marklaunch: invalid option -- 'x'\n" + kTryHelp,
                        false},
        CommandLineCase{"LongOption",
                        {"--kiosk", "sleep", "1"},
                        {},
                        125,
                        "",
                        "marklaunch: unrecognized option '--kiosk'\n" + kTryHelp,
                        false},
        CommandLineCase{"HelpWithAValue",
                        {"--help=all"},
                        {},
                        125,
                        "",
                        "marklaunch: option '--help' doesn't allow an argument\n" + kTryHelp,
                        false},
        // An option behind the program is the program's.
        CommandLineCase{"OptionOfTheProgram",
                        {"./prog", "-h"},
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "prog", "#!/bin/sh\necho ran \"$@\"\n", 0755);
                        },
                        0,
                        "ran -h\n",
                        "",
                        true},
        // "--" ends the options: what follows is the command, even --help alone.
        CommandLineCase{"HelpAfterTheEndOfOptions",
                        {"--", "--help"},
                        {},
                        127,
                        "",
                        "marklaunch: --help: No such file or directory\n",
                        true},
        // A program whose name begins with "-", found on PATH like any other, after "--".
        CommandLineCase{"ShortOptionAfterTheEndOfOptions",
                        {"--", "-h"},
                        {},
                        127,
                        "",
                        "marklaunch: -h: No such file or directory\n",
                        true},
        CommandLineCase{"EndOfOptionsBeforeAProgram",
                        {"--", "./--version", "x"},
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "--version", "#!/bin/sh\necho ran \"$@\"\n", 0755);
                        },
                        0,
                        "ran x\n",
                        "",
                        true},
        CommandLineCase{"EndOfOptionsAlone", {"--"}, {}, 2, "", kUsage, false},
        CommandLineCase{"ProgramNamedHelp",
                        {"./--help"},
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "--help", "#!/bin/sh\necho ran\n", 0755);
                        },
                        0,
                        "ran\n",
                        "",
                        true}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// The answer that cannot be written (standard output on a full device) is an error, as the usual
// tools make it: a message on standard error and 1, rather than 0 for an answer nobody got.
class AnswerIntoAFullDevice : public LauncherTest,
                              public testing::WithParamInterface<const char*> {};

TEST_P(AnswerIntoAFullDevice, IsAWriteError) {
    const std::string err = folder_ / "err";
    Fd error = OutputFile(err);
    Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    StartSpec spec = Spec({GetParam()});
    spec.output = full.get();
    spec.error = error.get();

    Process launcher = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 1");
    EXPECT_EQ(ReadFileBytes(err), "marklaunch: write error: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(, AnswerIntoAFullDevice, testing::Values("--help", "--version"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param + 2) == "help" ? "Help" : "Version";
                         });

}  // namespace
}  // namespace marklaunch::native_tests
