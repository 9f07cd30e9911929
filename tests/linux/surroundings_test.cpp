// The launcher where its surroundings are not a plain terminal: both output streams in files with
// a terminal present, no /proc (a chroot, a small container), a path longer than the system
// takes, an execute-only binary. (Without any terminal: screen_test.cpp.)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emulation.h"
#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

// Standard output and standard error in files, the terminal still there (`marklaunch ... >out
// 2>&1` typed at a prompt): the path and the messages go to the terminal, where the key wait
// reads; the line that gives a failure's reason goes to the terminal and to standard error, so
// that the log tells why too.
class BothStreamsInFiles : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        UseTerminal(24, 200);  // the line of the reason whole on one row
    }

    StartSpec Redirected(const std::vector<std::string>& command) {
        StartSpec spec = Spec(command);
        spec.output = output_.get();
        spec.error = output_.get();
        return spec;
    }
    // A read-only marker: the create message with its reason on the terminal, the reason alone
    // in the file, and a key ends the wait.
    void ExpectCreateMessageWithItsReasonInTheFile(const StartSpec& spec) {
        WriteFileBytes(Marker(), "kept", 0444);
        Process launcher = Process::Start(spec);
        ExpectMessageAndKeyWait(launcher, kCreateFailed);
        const std::string reason = CreateReasonLine(Marker(), "Permission denied");
        EXPECT_EQ(terminal_->Row(1), reason);
        terminal_->Type("x");
        EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(kCreateFailedStatus));
        EXPECT_EQ(ReadFileBytes(out_), reason + "\n");
    }

    std::string out_ = folder_ / "out";
    Fd output_ = OutputFile(out_);
};

TEST_F(BothStreamsInFiles, TheCreateMessageIsOnTheTerminalAndAKeyEndsTheWait) {
    ExpectCreateMessageWithItsReasonInTheFile(Redirected(Probe({"print", "STARTED"})));
}

TEST_F(BothStreamsInFiles, ThePathAndTheDeleteMessageAreOnTheTerminal) {
    Process launcher = Process::Start(Redirected(Probe({"print", "ran", "delete", Marker()})));
    ExpectMessageAndKeyWait(launcher, kDeleteFailed);
    const std::string reason = DeleteReasonLine(Marker(), "No such file or directory");
    EXPECT_EQ(terminal_->Row(0), Marker());
    EXPECT_EQ(terminal_->Row(1), kDeleteFailed);
    EXPECT_EQ(terminal_->Row(2), reason);
    terminal_->Type("x");
    ExpectCleanEnd(launcher);
    EXPECT_EQ(ReadFileBytes(out_), "ran" + reason + "\n")
        << "the program's own output goes where it was sent, the reason too";
}

// Only standard error in a file (`marklaunch ... 2>app.log`): the console is the terminal on
// standard output, and the log hears the reason as well.
TEST_F(BothStreamsInFiles, OnlyStandardErrorInAFileHearsTheReasonToo) {
    StartSpec spec = Spec(Probe({"print", "STARTED"}));
    spec.error = output_.get();
    ExpectCreateMessageWithItsReasonInTheFile(spec);
}

// The controlling terminal that the launcher opens for its console is its own: the program gets
// the three descriptors it was given and, beyond them, only its read-only descriptor of the marker
// (see marklaunch(1)).
TEST_F(BothStreamsInFiles, TheTerminalOpenedForTheConsoleStaysTheLaunchers) {
    const std::string links = folder_ / "links";
    Process launcher = Process::Start(Redirected(Probe({"links", links})));
    ExpectCleanEnd(launcher);
    EXPECT_EQ(terminal_->Row(0), Marker()) << "the console is the terminal";
    EXPECT_EQ(ReadFileBytes(links), Marker() + "\n");
}

// A mount namespace without /proc, as in a chroot or a small container: the launcher goes by the
// path that was executed (the auxiliary vector's AT_EXECFN), never by a name of its own making.
struct NoProcCase {
    const char* name;
    std::string argumentZero;  // relative to the test folder; how.file is the link
    std::string marker;        // relative to the test folder
};

void PrintTo(const NoProcCase& c, std::ostream* out) {
    *out << c.name;
}

class WithoutProc : public LauncherTest, public testing::WithParamInterface<NoProcCase> {};

TEST_P(WithoutProc, TheMarkerIsBesideTheNameThatWasExecuted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace without /proc needs root";
    }
    if (LauncherRunsUnderEmulator()) {
        GTEST_SKIP() << "the emulator answers /proc/self/exe itself (see emulation.h)";
    }
    ASSERT_EQ(::symlink("marklaunch", (folder_ / "startapp1").c_str()), 0);
    const std::string seen = folder_ / "seen";
    const std::string marker = folder_ / GetParam().marker;
    // The launcher as this machine runs it (through the emulator for another processor's build),
    // exec'd by a shell once /proc is gone from its own mount namespace.
    const ProgramStart start = StartOnThisMachine(
        folder_ / "startapp1", {GetParam().argumentZero, ProbeBinary(), "copy", marker, seen},
        folder_.path());
    StartSpec spec = Spec({});
    spec.file = "/usr/bin/unshare";
    spec.arguments = {"unshare",
                      "--mount",
                      "--propagation",
                      "private",
                      "/bin/bash",
                      "-c",
                      "umount -l /proc && ! [ -e /proc/self ] || exit 99; exec -a \"$0\" \"$@\"",
                      start.arguments[0],
                      start.file};
    spec.arguments.insert(spec.arguments.end(), start.arguments.begin() + 1, start.arguments.end());

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);
    EXPECT_EQ(terminal_->Row(0), marker) << terminal_->Screen();
    EXPECT_GT(ReadFileBytes(seen).size(), 25u) << "no marker at " << marker;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"marklaunch", "seen", "startapp1"}))
        << "a marker elsewhere, or one left behind";
}

INSTANTIATE_TEST_SUITE_P(
    , WithoutProc,
    testing::Values(NoProcCase{"StartedThroughALink", "./startapp1", "startapp1.startingapp"},
                    // A made-up name leads nowhere: the executed path stands in for it.
                    NoProcCase{"UnderAForgedName", "/usr/bin/true", "startapp1.startingapp"}),
    [](const testing::TestParamInfo<NoProcCase>& info) { return info.param.name; });

class Surroundings : public LauncherTest {};

// Without /proc, and run through a descriptor (fexecve), so that the executed path is
// /dev/fd/N, which leads nowhere either, and under a name that is no file: nothing can tell the
// launcher's path. It makes no marker under a name of its own making in the current folder.
TEST_F(Surroundings, WithoutProcAndAnyPathToGoByMakesNoMarker) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace without /proc needs root";
    }
    if (LauncherRunsUnderEmulator()) {
        GTEST_SKIP() << "the emulator answers /proc/self/exe itself (see emulation.h)";
    }
    StartSpec spec = Spec({});
    spec.file = "/usr/bin/unshare";
    spec.arguments = {"unshare",
                      "--mount",
                      "--propagation",
                      "private",
                      "/bin/bash",
                      "-c",
                      "umount -l /proc && ! [ -e /proc/self ] || exit 99; exec \"$@\"",
                      "bash",
                      ProbeBinary(),
                      "fexec",
                      launcher_,
                      "startapp1",
                      ProbeBinary(),
                      "print",
                      "STARTED"};

    Process launcher = Process::Start(spec);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    terminal_->Type("x");
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(kCreateFailedStatus));
    EXPECT_EQ(terminal_->FindRow("STARTED"), -1) << terminal_->Screen();
    EXPECT_EQ(ListTree(folder_.path()), std::vector<std::string>{"marklaunch"});
}

// A name longer than the system takes (PATH_MAX, 4096 bytes) once made absolute: a link started
// relatively from a deep folder. The launcher cannot write the marker there, and must not write
// it anywhere else (beside the real binary): the create message, and nothing is started.
TEST_F(Surroundings, NameLongerThanTheSystemTakesEndsWithTheCreateMessage) {
    const std::string level(200, 'd');
    std::string deep;  // below the current folder
    std::string current;
    for (int i = 0; i < 11; ++i) {
        deep += "/" + level;
        current += i < 10 ? "/" + level : "";
    }
    std::filesystem::create_directories(folder_ / "stage" + deep);
    std::filesystem::create_directories(folder_.path() + current);
    ASSERT_EQ(::symlink((folder_ / "marklaunch").c_str(),
                        (folder_ / "stage" + deep + "/startapp1").c_str()),
              0);
    // Only the whole path is too long: both parts fit the system's limit on their own.
    ASSERT_EQ(::rename((folder_ / "stage").c_str(), (folder_.path() + current + "/stage").c_str()),
              0);
    const std::string name = "./stage" + deep + "/startapp1";
    ASSERT_GT(folder_.path().size() + current.size() + name.size(), 4096u);

    UseTerminal(60, 200);  // the message and the line of its reason, which names the long path
    StartSpec spec = Spec(Probe({"print", "STARTED"}));
    spec.arguments[0] = name;
    spec.file = launcher_;  // the emulator opens the file it runs by name: a short one
    spec.folder = folder_.path() + current;
    Process launcher = Process::Start(spec);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    terminal_->Type("x");
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(kCreateFailedStatus));
    EXPECT_EQ(terminal_->FindRow("STARTED"), -1) << terminal_->Screen();
    // Back within the limit, so that the folder can be removed.
    EXPECT_EQ(::rename((folder_.path() + current + "/stage").c_str(), (folder_ / "stage").c_str()),
              0);
}

// An execute-only binary (mode 0711, as some sites install setuid-free tools) started by an
// ordinary user through a link: the user may run it but not read it, and the launcher must still
// know it is the file behind the link.
TEST_F(Surroundings, ExecuteOnlyBinaryStartedByAnOrdinaryUserThroughALink) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a binary that its user cannot read needs another owner: run as root";
    }
    if (LauncherRunsUnderEmulator()) {
        GTEST_SKIP() << "a user-mode emulator must read the program it runs";
    }
    ASSERT_EQ(::chmod(launcher_.c_str(), 0711), 0);
    MakeFolder(folder_ / "apps", 01777);
    ASSERT_EQ(::chmod((folder_ / "apps").c_str(), 01777), 0);
    ASSERT_EQ(::symlink(launcher_.c_str(), (folder_ / "apps/startapp1").c_str()), 0);
    const std::string marker = folder_ / "apps/startapp1.startingapp";
    const std::string seen = folder_ / "apps/seen";
    StartSpec spec = Spec(Probe({"copy", marker, seen}));
    spec.arguments[0] = folder_ / "apps/startapp1";
    spec.user = 65534;

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);
    EXPECT_EQ(terminal_->Row(0), marker) << terminal_->Screen();
    EXPECT_GT(ReadFileBytes(seen).size(), 25u) << "no marker beside the link";
    EXPECT_FALSE(Exists(marker));
}

}  // namespace
}  // namespace marklaunch::native_tests
