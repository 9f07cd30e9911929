// What the launcher shows on the terminal, as a person sees it: the cells, their colours, the
// cursor, the bells; on a small screen, with hostile file names, and with no terminal at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

class Screen : public LauncherTest {};

TEST_F(Screen, ThePathIsLightGreyOnBlackAndTheProgramWritesBelowIt) {
    Process launcher = Launch(Probe({"print", "after"}));
    ExpectCleanEnd(launcher);

    ASSERT_EQ(terminal_->Row(0), Marker()) << terminal_->Screen();
    for (int column = 0; column < static_cast<int>(Marker().size()); ++column) {
        EXPECT_TRUE(terminal_->LightGreyOnBlack(0, column)) << "column " << column;
    }
    EXPECT_EQ(terminal_->Row(1), "after");
    for (int column = 0; column < 5; ++column) {
        EXPECT_TRUE(terminal_->DefaultColours(1, column)) << "the program's colours are its own";
    }
    EXPECT_EQ(terminal_->Cursor().row, 1);
    EXPECT_EQ(terminal_->Cursor().col, 5);
    EXPECT_EQ(terminal_->bells(), 1) << "one beep after the program";
}

// Where colours are not wanted (NO_COLOR set and not empty, a terminal type that takes none or
// none given), the path shows in the terminal's own colours; otherwise light grey on black.
struct ColoursCase {
    const char* name;
    std::vector<std::string> environment;  // over the fixture's TERM=xterm-256color
    bool colours;
};

void PrintTo(const ColoursCase& c, std::ostream* out) {
    *out << c.name;
}

class Colours : public LauncherTest, public testing::WithParamInterface<ColoursCase> {};

TEST_P(Colours, FollowTheEnvironment) {
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.environment.insert(spec.environment.end(), GetParam().environment.begin(),
                            GetParam().environment.end());
    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);

    ASSERT_EQ(terminal_->Row(0), Marker()) << terminal_->Screen();
    for (int column = 0; column < static_cast<int>(Marker().size()); ++column) {
        if (GetParam().colours) {
            EXPECT_TRUE(terminal_->LightGreyOnBlack(0, column)) << "column " << column;
        } else {
            EXPECT_TRUE(terminal_->DefaultColours(0, column)) << "column " << column;
        }
    }
    EXPECT_EQ(terminal_->bells(), 1);
}

INSTANTIATE_TEST_SUITE_P(, Colours,
                         testing::Values(ColoursCase{"NoColor", {"NO_COLOR=1"}, false},
                                         ColoursCase{"EmptyNoColor", {"NO_COLOR="}, true},
                                         ColoursCase{"DumbTerminal", {"TERM=dumb"}, false},
                                         ColoursCase{"NoTerminalType", {"TERM"}, false},
                                         ColoursCase{"TerminalType", {"TERM=linux"}, true}),
                         [](const testing::TestParamInfo<ColoursCase>& info) {
                             return info.param.name;
                         });

// Whatever an earlier program left switched on, the path shows in plain light grey on black.
struct EarlierRenditionCase {
    const char* name;
    std::string rendition;  // what the earlier program sent and did not reset
};

void PrintTo(const EarlierRenditionCase& c, std::ostream* out) {
    *out << c.name;
}

class EarlierRendition : public LauncherTest,
                         public testing::WithParamInterface<EarlierRenditionCase> {};

TEST_P(EarlierRendition, DoesNotShowInThePath) {
    terminal_->Show(GetParam().rendition + "before\r\n");
    Process launcher = Launch(Probe({"exit", "0"}));
    ExpectCleanEnd(launcher);

    ASSERT_EQ(terminal_->Row(1), Marker()) << terminal_->Screen();
    for (int column = 0; column < static_cast<int>(Marker().size()); ++column) {
        EXPECT_TRUE(terminal_->LightGreyOnBlack(1, column)) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(, EarlierRendition,
                         testing::Values(EarlierRenditionCase{"BoldAndReverse", "\x1b[1;7m"},
                                         EarlierRenditionCase{"UnderlineAndBlink", "\x1b[4;5m"},
                                         EarlierRenditionCase{"Colours", "\x1b[31;43m"}),
                         [](const testing::TestParamInfo<EarlierRenditionCase>& info) {
                             return info.param.name;
                         });

TEST_F(Screen, StandardOutputRedirectedTheLineGoesToTheTerminalAndNotToTheFile) {
    const std::string file = folder_ / "output";
    Fd output = OutputFile(file);
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.output = output.get();

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);
    EXPECT_EQ(terminal_->Row(0), Marker());
    EXPECT_EQ(terminal_->bells(), 1);
    EXPECT_EQ(ReadFileBytes(file), "");
}

// A 20x5 terminal: the launcher's line (the path of a marker made just long enough) starts where
// earlier output left the cursor, wraps at the right edge and scrolls at the bottom row. A line
// that exactly fills its last row goes on at the start of the next row: no blank row.
struct LayoutCase {
    const char* name;
    int linesBefore;     // rows of earlier output, each ended by a new line
    std::string before;  // then earlier text on the cursor's row
    int remainder;       // the earlier text and the path together fill whole rows and this much
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class Wrap : public LauncherTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(Wrap, AtTheRightEdgeAndScrollsAtTheBottomRow) {
    constexpr int kRows = 5;
    constexpr int kColumns = 20;
    UseTerminal(kRows, kColumns);
    const LayoutCase& layout = GetParam();
    const std::size_t shortest = folder_.path().size() + 1 + 1 + 12;
    std::size_t total = std::max<std::size_t>(40, layout.before.size() + shortest);
    while (static_cast<int>(total % kColumns) != layout.remainder) {
        ++total;
    }
    launcher_ = Install(std::string(total - layout.before.size() - shortest + 1, 'm'));
    ASSERT_EQ(layout.before.size() + Marker().size(), total);

    std::vector<std::string> lines;
    for (int i = 0; i < layout.linesBefore; ++i) {
        lines.push_back(std::string(1, 'r') += std::to_string(i));
        terminal_->Show(lines.back() + "\n");
    }
    terminal_->Show(layout.before);
    Process launcher = Launch(Probe({"print", "END"}));
    ExpectCleanEnd(launcher);

    const std::string line = layout.before + Marker();
    for (std::size_t start = 0; start < line.size(); start += kColumns) {
        lines.push_back(line.substr(start, kColumns));
    }
    lines.push_back("END");
    const int endRow = std::min<int>(kRows, static_cast<int>(lines.size())) - 1;
    if (static_cast<int>(lines.size()) > kRows) {
        lines.erase(lines.begin(), lines.end() - kRows);
    }
    lines.resize(kRows);
    std::vector<std::string> shown;
    for (int row = 0; row < kRows; ++row) {
        shown.push_back(terminal_->Row(row));
    }
    EXPECT_EQ(shown, lines) << terminal_->Screen();
    EXPECT_EQ(terminal_->Cursor().row, endRow);
    EXPECT_EQ(terminal_->Cursor().col, 3);
}

INSTANTIATE_TEST_SUITE_P(
    , Wrap,
    testing::Values(LayoutCase{"ExactlyFillingTheBottomRow", 4, "", 0},
                    LayoutCase{"ExactlyFillingTheBottomRowAfterText", 3, "abcdef", 0},
                    LayoutCase{"ExactlyFillingARowAboveTheBottom", 0, "", 0},
                    LayoutCase{"FromTheMiddleOfARow", 0, "abc", 7},
                    LayoutCase{"PastTheBottomRow", 4, "ab", 7}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// A file name can hold any byte but '/' and NUL. The terminal must never act on one: control
// bytes show as visible characters in the launcher's colours, and nothing rings, moves, changes
// colour or sets the window title.
struct ControlBytesCase {
    const char* name;
    const char* locale;
    std::string shown;  // how the launcher's name below appears
};

void PrintTo(const ControlBytesCase& c, std::ostream* out) {
    *out << c.name;
}

class ControlBytes : public LauncherTest, public testing::WithParamInterface<ControlBytesCase> {};

TEST_P(ControlBytes, InAFileNameAreShownAndNotActedOn) {
    const std::string name =
        "e\x1b[31mr\x07t\x1b]2;T\x07\x7f\xc3\xa9\xff\x01\xc2\x9b"
        "1m";
    launcher_ = Install(name);
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.environment.push_back(std::string("LC_ALL=") + GetParam().locale);

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);

    const std::string expected = folder_.path() + "/" + GetParam().shown + ".startingapp";
    EXPECT_EQ(terminal_->Row(0), expected) << terminal_->Screen();
    int cells = 0;  // every character here takes one cell
    for (const char byte : expected) {
        cells += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    for (int column = 0; column < cells; ++column) {
        EXPECT_TRUE(terminal_->LightGreyOnBlack(0, column)) << "column " << column;
    }
    EXPECT_EQ(terminal_->bells(), 1) << "only the launcher's own beep";
    EXPECT_EQ(terminal_->title(), "");
    EXPECT_EQ(terminal_->Cursor().row, 1);
    EXPECT_EQ(terminal_->Cursor().col, 0);
    EXPECT_FALSE(Exists(Marker()));
}

INSTANTIATE_TEST_SUITE_P(
    , ControlBytes,
    testing::Values(
        ControlBytesCase{"Utf8Locale", "C.UTF-8",
                         "e\u241b[31mr\u2407t\u241b]2;T\u2407\u2421\u00e9\ufffd\u2401\ufffd1m"},
        ControlBytesCase{"PlainLocale", "C", "e?[31mr?t?]2;T????????1m"}),
    [](const testing::TestParamInfo<ControlBytesCase>& info) { return info.param.name; });

// No terminal at all (as `setsid -w marklaunch ... </dev/null >out 2>err` starts it, or cron):
// no controlling terminal, standard streams on files. Every ending runs to its end without
// waiting; a failure is told on standard error with the marker's path and the system's reason,
// so that cron's mail or the journal carries it, and nothing else is written.
struct EndingCase {
    const char* name;
    // Prepares the folder and the start; returns the program's steps (MARKER: the marker).
    std::function<std::vector<std::string>(LauncherTest&, StartSpec&)> prepare;
    bool runs;
    int exitCode;
    std::string error;  // MARKER stands for the marker's path
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class NoTerminal : public LauncherTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(NoTerminal, EveryEndingRunsThroughAndTellsOnlyAFailure) {
    const std::string out = folder_ / "out";
    const std::string err = folder_ / "err";
    Fd output = OutputFile(out);
    Fd error = OutputFile(err);
    StartSpec spec = Spec({});
    spec.terminal = nullptr;
    spec.output = output.get();
    spec.error = error.get();
    const std::string ran = folder_ / "ran";
    std::vector<std::string> steps = {"copy", ProbeBinary(), ran};
    for (const std::string& step : GetParam().prepare(*this, spec)) {
        steps.push_back(step == "MARKER" ? Marker() : step);
    }
    const std::vector<std::string> command = Probe(steps);
    spec.arguments.insert(spec.arguments.end(), command.begin(), command.end());

    Process launcher = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(GetParam().exitCode));

    EXPECT_EQ(Exists(ran), GetParam().runs) << "the program runs unless the marker cannot be made";
    EXPECT_EQ(ReadFileBytes(out), "");
    std::string expected = GetParam().error;
    if (const std::size_t at = expected.find("MARKER"); at != std::string::npos) {
        expected.replace(at, 6, Marker());
    }
    EXPECT_EQ(ReadFileBytes(err), expected);
    EXPECT_EQ(terminal_->Row(0), "") << "nothing reaches a terminal that is not the launcher's";
}

std::vector<std::string> NoSteps(LauncherTest&, StartSpec&) {
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    , NoTerminal,
    testing::Values(
        EndingCase{"MarkerCreatedAndRemoved", NoSteps, true, 0, ""},
        EndingCase{"MarkerNotCreated",
                   [](LauncherTest& t, StartSpec&) {
                       MakeFolder(t.Marker());
                       return std::vector<std::string>{};
                   },
                   false, kCreateFailedStatus,
                   "marklaunch: cannot create the marker MARKER: Is a directory\n"},
        // The kernel lets root create files anywhere, so as root this runs as an ordinary user.
        EndingCase{"FolderWithoutWritePermission",
                   [](LauncherTest& t, StartSpec& spec) {
                       EXPECT_EQ(::chmod(t.folder_.path().c_str(), 0555), 0);
                       if (::geteuid() == 0) {
                           spec.user = 65534;
                       }
                       return std::vector<std::string>{};
                   },
                   false, kCreateFailedStatus,
                   "marklaunch: cannot create the marker MARKER: Permission denied\n"},
        EndingCase{"MarkerWithoutWritePermission",
                   [](LauncherTest& t, StartSpec&) {
                       WriteFileBytes(t.Marker(), "kept", 0444);
                       return std::vector<std::string>{};
                   },
                   false, kCreateFailedStatus,
                   "marklaunch: cannot create the marker MARKER: Permission denied\n"},
        EndingCase{"MarkerNotRemoved",
                   [](LauncherTest&, StartSpec&) {
                       return std::vector<std::string>{"delete", "MARKER"};
                   },
                   true, 0,
                   "marklaunch: cannot delete the marker MARKER: No such file or directory\n"},
        EndingCase{"MarkerMadeReadOnly",
                   [](LauncherTest&, StartSpec&) {
                       return std::vector<std::string>{"chmod", "444", "MARKER"};
                   },
                   true, 0, "marklaunch: cannot delete the marker MARKER: Permission denied\n"}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace marklaunch::native_tests
