// The key wait after an error ending, typed at the terminal: which input ends it and what it
// leaves unread, Ctrl+C, signals, standard input from a file; and the terminal's settings, which
// the launcher changes for the wait and must put back whatever happens (a terminal left in
// key-by-key mode without echo is broken for the shell that runs in it).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

struct KeyCase {
    const char* name;
    std::string typed;
    std::string unread;  // what the shell gets afterwards
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

std::string PrintableKeys(const std::string& keys) {
    std::string text;
    for (const char c : keys) {
        text += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    }
    return text;
}

// One key press ends the wait; a key's escape sequence is one key and is read whole.
class KeyWait : public LauncherTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyWait, EndsWithOneKey) {
    Process launcher = Launch(Probe({"delete", Marker()}));
    ExpectMessageAndKeyWait(launcher, kDeleteFailed);
    terminal_->Type(GetParam().typed);
    ExpectCleanEnd(launcher);
    EXPECT_EQ(Describe(terminal_->Settings()), Describe(found_));
    EXPECT_EQ(PrintableKeys(terminal_->TakeUnreadInput()), PrintableKeys(GetParam().unread));
}

INSTANTIATE_TEST_SUITE_P(
    , KeyWait,
    testing::Values(KeyCase{"Letter", "x", ""}, KeyCase{"Enter", "\r", ""},
                    KeyCase{"CtrlC", "\x03", ""}, KeyCase{"Escape", "\x1b", ""},
                    KeyCase{"CursorUp", "\x1b[A", ""}, KeyCase{"F1", "\x1bOP", ""},
                    KeyCase{"F5", "\x1b[15~", ""}, KeyCase{"CtrlShiftRight", "\x1b[1;6C", ""},
                    KeyCase{"AltX", "\x1bx", ""}, KeyCase{"TwoLetters", "ab", "b"},
                    KeyCase{"ArrowThenLetter", "\x1b[Dz", "z"},
                    // Flow control is off for the wait: Ctrl+S and Ctrl+Q reach the launcher
                    // instead of stopping and starting the terminal's output.
                    KeyCase{"CtrlS", "\x13", ""}, KeyCase{"CtrlQ", "\x11", ""},
                    KeyCase{"TwoByteCharacter", "\xc3\xa9", ""},
                    KeyCase{"CharacterThenLetter", "\xe2\x82\xacz", "z"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// How many bytes a process has read so far, from its I/O counters.
long long BytesRead(pid_t pid) {
    const std::string io = ReadFileBytes("/proc/" + std::to_string(pid) + "/io");
    const std::size_t field = io.find("rchar: ");
    return field == std::string::npos ? -1 : std::stoll(io.substr(field + 7));
}

// One key typed byte by byte, each byte only once the launcher has read the one before.
struct KeyInPiecesCase {
    const char* name;
    std::string typed;
    // How long the test waits, after the launcher's read of a byte, before it types the next.
    std::chrono::milliseconds pause;
    // The longest a byte may be typed after the launcher began to wait for it for the run to
    // count: the launcher's own wait, less a margin. A later byte may rightly end the key.
    std::chrono::milliseconds inTime;
};

void PrintTo(const KeyInPiecesCase& c, std::ostream* out) {
    *out << c.name;
}

// The bytes of one key may arrive apart (a slow line, a remote terminal, a busy machine): each
// byte here is typed once the launcher has read the one before, and the key is still read whole.
// (Its input queue cannot tell that: a typed byte reaches the queue a moment after the write.)
// An escape sequence's bytes may lag only a little behind each other, since Esc alone is a key:
// when this test itself was too slow to type a byte within that time (a busy machine), the run
// shows nothing and is made again with a fresh launcher. A character's bytes are typed apart by
// more than an escape sequence may be, and well within the character's own wait.
class KeyInPieces : public LauncherTest, public testing::WithParamInterface<KeyInPiecesCase> {
protected:
    // Types the key into a launcher that waits for a key; false when a byte came later than
    // `inTime` after the launcher had read the one before (the test's own lag).
    bool TypeInPieces(const Process& launcher) {
        const KeyInPiecesCase& key = GetParam();
        bool inTime = true;
        // A moment at which the byte before was not yet read: the launcher's wait for the next
        // byte began later than that.
        auto notYetRead = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < key.typed.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(key.pause);
            }
            const long long before = BytesRead(launcher.pid());
            EXPECT_GE(before, 0) << "no I/O counters for the launcher";
            terminal_->Type(std::string(1, key.typed[i]));
            if (i > 0 && std::chrono::steady_clock::now() - notYetRead > key.inTime) {
                inTime = false;
            }
            // Not met once the launcher has stopped reading, which the unread input then shows.
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            for (auto now = std::chrono::steady_clock::now();
                 BytesRead(launcher.pid()) == before && now < deadline;
                 now = std::chrono::steady_clock::now()) {
                notYetRead = now;
                std::this_thread::sleep_for(200us);
            }
        }
        return inTime;
    }
};

TEST_P(KeyInPieces, IsReadWholeWhenItsBytesArriveApart) {
    constexpr int kTries = 20;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (attempt > 1) {
            UseTerminal(24, 80);  // a fresh screen: no message and no bell of the try before
        }
        Process launcher = Launch(Probe({"delete", Marker()}));
        ExpectMessageAndKeyWait(launcher, kDeleteFailed);
        ASSERT_TRUE(WaitForKeyByKeyInput());
        if (TypeInPieces(launcher)) {
            ExpectCleanEnd(launcher);
            EXPECT_EQ(PrintableKeys(terminal_->TakeUnreadInput()), "");
            return;
        }
        // A key split by the test's own lag may have ended the wait; if not, this one does.
        std::cout << "try " << attempt << ": a byte was typed too late to count, once more\n";
        terminal_->Type("x");
        ExpectCleanEnd(launcher);
        terminal_->TakeUnreadInput();
    }
    FAIL() << "in " << kTries << " tries the test never typed the bytes in time";
}

INSTANTIATE_TEST_SUITE_P(
    , KeyInPieces,
    testing::Values(KeyInPiecesCase{"CursorUp", "\x1b[A", 0ms, 20ms},
                    KeyInPiecesCase{"F5", "\x1b[15~", 0ms, 20ms},
                    KeyInPiecesCase{"ThreeByteCharacter", "\xe2\x82\xac", 120ms, 700ms},
                    KeyInPiecesCase{"FourByteCharacter", "\xf0\x9f\x98\x80", 120ms, 700ms}),
    [](const testing::TestParamInfo<KeyInPiecesCase>& info) { return info.param.name; });

// A key typed while the program ran, and not read by it, ends the wait at once.
class TypedAhead : public LauncherTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(TypedAhead, WhileTheProgramRanEndsTheWait) {
    const std::string ready = folder_ / "ready";
    const std::string go = folder_ / "go";
    Process launcher = Launch(Probe({"ready", ready, "await", go, "delete", Marker()}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    terminal_->Type(GetParam().typed);
    WriteFileBytes(go, "");

    ExpectCleanEnd(launcher);
    EXPECT_GE(terminal_->FindRow(kDeleteFailed), 0) << terminal_->Screen();
    EXPECT_EQ(Describe(terminal_->Settings()), Describe(found_));
    EXPECT_EQ(PrintableKeys(terminal_->TakeUnreadInput()), PrintableKeys(GetParam().unread));
}

INSTANTIATE_TEST_SUITE_P(, TypedAhead,
                         testing::Values(KeyCase{"Letter", "k", ""},
                                         KeyCase{"CursorDown", "\x1b[B", ""},
                                         KeyCase{"TwoLetters", "kl", "l"}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return info.param.name;
                         });

// Ctrl+C and Ctrl+\ at the terminal while the program runs: the program decides, and the
// launcher lives on until it has ended, removes the marker and rings the bell. A program that the
// key ended ends the launcher by the same signal then, as a shell expects; one that caught it and
// ended by itself leaves the launcher its exit status.
struct CtrlKeyCase {
    const char* name;
    std::string typed;
    bool caught;         // the program counts the signal and then ends by itself
    std::string status;  // the launcher's
};

void PrintTo(const CtrlKeyCase& c, std::ostream* out) {
    *out << c.name;
}

class CtrlKeyDuringTheProgram : public LauncherTest,
                                public testing::WithParamInterface<CtrlKeyCase> {};

TEST_P(CtrlKeyDuringTheProgram, IsTheProgramsAndTheLauncherFollowsItsEnd) {
    const std::string ready = folder_ / "ready";
    const std::string caught = folder_ / "caught";
    Process launcher = Launch(
        GetParam().caught ? Probe({"catch", "ready", ready, "caught", caught, "0", "exit", "5"})
                          : Probe({"ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    terminal_->Type(GetParam().typed);

    EXPECT_EQ(DescribeStatus(launcher.Wait()), GetParam().status);
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_EQ(terminal_->FindRow("Fout"), -1) << terminal_->Screen();
    EXPECT_EQ(terminal_->bells(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , CtrlKeyDuringTheProgram,
    testing::Values(CtrlKeyCase{"CtrlC", "\x03", false, "signal 2"},
                    CtrlKeyCase{"CtrlBackslash", "\x1c", false, "signal 3"},
                    CtrlKeyCase{"CtrlCCaughtByTheProgram", "\x03", true, "exit 5"}),
    [](const testing::TestParamInfo<CtrlKeyCase>& info) { return info.param.name; });

// A signal that ends the launcher during the key wait still leaves the terminal as it was.
class SignalDuringTheKeyWait : public LauncherTest, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringTheKeyWait, LeavesTheTerminalAsItWas) {
    MakeFolder(Marker());
    Process launcher = Launch(Probe({"exit", "0"}));
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    ASSERT_TRUE(WaitForKeyByKeyInput()) << "the key wait does not read key by key";

    launcher.Signal(GetParam());
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "signal " + std::to_string(GetParam()));
    EXPECT_EQ(Describe(terminal_->Settings()), Describe(found_));
}

// Started with the signal ignored (nohup, a background job), the launcher keeps it ignored: the
// signal neither ends the wait nor the launcher, and a key still does.
TEST_P(SignalDuringTheKeyWait, IgnoredAtStartStaysIgnored) {
    MakeFolder(Marker());
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.ignored = {GetParam()};
    Process launcher = Process::Start(spec);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    ASSERT_TRUE(WaitForKeyByKeyInput()) << "the key wait does not read key by key";

    launcher.Signal(GetParam());
    WaitUntil([] { return false; }, [&] { terminal_->Pump(); }, 300ms);
    ASSERT_TRUE(launcher.Running()) << DescribeStatus(launcher.Wait());
    terminal_->Type("x");
    ExpectCreateFailedEnd(launcher);
}

INSTANTIATE_TEST_SUITE_P(, SignalDuringTheKeyWait,
                         testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(::sigabbrev_np(info.param));
                         });

class KeyWaitInput : public LauncherTest {};

// With both output streams in files there is no console to show text on, but the key wait still
// reads the terminal, in the terminal's character set: a character is one key.
TEST_F(KeyWaitInput, ReadsACharacterWholeWithBothOutputStreamsInFiles) {
    const std::string out = folder_ / "out";
    Fd output = OutputFile(out);
    MakeFolder(Marker());
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.output = output.get();
    spec.error = output.get();

    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitForKeyByKeyInput()) << "the key wait does not read key by key";
    terminal_->Type("\xc3\xa9");
    ExpectCreateFailedEnd(launcher);
    EXPECT_EQ(PrintableKeys(terminal_->TakeUnreadInput()), "");
    EXPECT_EQ(ReadFileBytes(out), CreateReasonLine(Marker(), "Is a directory") + "\n");
}

// Under nohup the terminal may go away during the wait: the hangup signal is ignored, and the
// wait ends since no key can come any more.
TEST_F(KeyWaitInput, ATerminalGoneUnderNohupEndsTheWait) {
    Terminal closing(24, 80);
    MakeFolder(Marker());
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.terminal = &closing;
    spec.ignored = {SIGHUP};
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(closing.WaitForText(kCreateFailed)) << closing.Screen();
    ASSERT_TRUE(WaitUntil([&] { return !(closing.Settings().c_lflag & ICANON); }))
        << "the key wait does not read key by key";

    closing.Hangup();
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(kCreateFailedStatus));
}

TEST_F(KeyWaitInput, ComesFromTheTerminalWithStandardInputFromAFile) {
    const std::string keys = folder_ / "keys";
    WriteFileBytes(keys, "yes\n");
    Fd input(::open(keys.c_str(), O_RDONLY | O_CLOEXEC));
    MakeFolder(Marker());
    StartSpec spec = Spec(Probe({"exit", "0"}));
    spec.input = input.get();

    Process launcher = Process::Start(spec);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    terminal_->Type("x");
    ExpectCreateFailedEnd(launcher);
    EXPECT_EQ(::lseek(input.get(), 0, SEEK_CUR), 0) << "the file was not read";
}

}  // namespace
}  // namespace marklaunch::native_tests
