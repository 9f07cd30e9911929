// marklaunch-status.exe against real launchers: running, terminated, gone, later, waited for,
// removed.
#include <cctype>
#include <string>

#include "status_fixture.h"

namespace marklaunch {
namespace {

using testing_support::LinkCount;
using testing_support::StateOf;

constexpr DWORD kTimedOut = 124;

class EndToEndStatus : public StatusTest {
protected:
    static void TerminateApplication(const std::string& state) {
        const DWORD id = std::stoul(ProcessIdIn(state));
        platform::UniqueKernelHandle application(
            ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        ASSERT_TRUE(application);
        ::TerminateProcess(application.get(), 1);
        ::WaitForSingleObject(application.get(), testing_support::kTimeoutMs);
    }
};

TEST_F(EndToEndStatus, RunningNamesTheLauncherItsApplicationAndTheMarkersContent) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    for (const std::string& named : {exe_, Marker()}) {
        const StatusAnswer answer = Status(Quoted(named));
        EXPECT_EQ(answer.code, kRunning) << answer.output;
        EXPECT_EQ(answer.output.rfind("running: launcher " + std::to_string(launcher.id()) +
                                          " (marklaunch.exe), application " + ProcessIdIn(state) +
                                          " (probe.exe), started ",
                                      0),
                  0u)
            << answer.output;
        EXPECT_NE(answer.output.find(", command " + Probe("state " + state)), std::string::npos)
            << answer.output;
        EXPECT_EQ(answer.output.find('\n'), answer.output.size() - 1) << "one line";
    }
}

TEST_F(EndToEndStatus, NoMarkerIsNotRunning) {
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kNotRunning) << answer.output;
    EXPECT_EQ(answer.output, "not running: no marker " + Marker() + "\r\n");
}

// A launcher ended outright (a task manager's End task) with its application: its marker is
// stale.
TEST_F(EndToEndStatus, ALauncherTerminatedWithItsApplicationLeavesAStaleMarker) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    launcher.Terminate();
    TerminateApplication(state);
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.output;
    EXPECT_EQ(answer.output.rfind("stale: started ", 0), 0u) << answer.output;
    EXPECT_NE(answer.output.find("; the launcher that wrote " + Marker() + " no longer runs"),
              std::string::npos)
        << answer.output;
    EXPECT_TRUE(FileExists(Marker())) << "only asked, nothing removed";
}

// The launcher alone ended outright (TerminateProcess of the launcher, as a task manager's End
// process does) while its application runs on: the marker still stands for a running
// application. Running, with the launcher said to be gone and the application named; not removed;
// waited for until the application ends, and then stale.
TEST_F(EndToEndStatus, TheApplicationOfATerminatedLauncherKeepsItsMarkerRunning) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    launcher.Terminate();
    const std::string application = ProcessIdIn(state);
    for (const std::string& named : {exe_, Marker()}) {
        const StatusAnswer answer = Status(Quoted(named));
        EXPECT_EQ(answer.code, kRunning) << answer.output;
        EXPECT_EQ(
            answer.output.rfind(
                "running: launcher gone, application " + application + " (probe.exe), started ", 0),
            0u)
            << answer.output;
    }
    ExpectRemovalRefused(exe_);

    ChildProcess waiting = StartStatus("--wait 60 " + Quoted(exe_));
    ::Sleep(500);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";
    TerminateApplication(state);
    const StatusAnswer waited = Answer(waiting);
    EXPECT_EQ(waited.code, kStale) << waited.output;
    EXPECT_EQ(waited.output.rfind("stale: started ", 0), 0u) << waited.output;
}

// A process of the application's program that its starter outlived, but that was started before
// the marker was written, is not the application of the marker's launcher.
TEST_F(EndToEndStatus, AnOlderOrphanOfTheSameProgramDoesNotKeepTheMarker) {
    const std::string orphanState = folder_ / "orphan-state";
    const std::string orphanParentState = folder_ / "orphan-parent";
    // A launcher of another copy starts the program and is ended outright: its child lives on
    // with a parent id that names no living process.
    const std::string other = folder_ / "other.exe";
    ASSERT_TRUE(::CopyFileA(testing_support::MarklaunchExe().c_str(), other.c_str(), FALSE));
    ChildProcess otherLauncher =
        ChildProcess::Start(Quoted(other) + " " + Probe("state " + orphanState + " sleep 60000"));
    ASSERT_TRUE(ApplicationSaysItRuns(otherLauncher, orphanState));
    otherLauncher.Terminate();
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    launcher.Terminate();
    TerminateApplication(state);
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.output;
    TerminateApplication(orphanState);
}

// A launcher of the same exe created after the marker was written did not write it: here one
// that found the marker read-only and waits for a key after its create message.
TEST_F(EndToEndStatus, ALaterLauncherOfAReadOnlyMarkerDoesNotKeepIt) {
    const std::string state = folder_ / "state";
    ChildProcess first = LaunchSleeper(state);
    first.Terminate();
    TerminateApplication(state);
    ASSERT_TRUE(::SetFileAttributesA(Marker().c_str(), FILE_ATTRIBUTE_READONLY));
    if (platform::UniqueFile probe(
            ::CreateFileA(Marker().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        probe) {
        GTEST_SKIP() << "Wine runs as root here and writes read-only files; the unprivileged "
                        "run covers this";
    }
    // Beyond the two seconds of a FAT volume's file times, which count for the marker's writer.
    ::Sleep(2500);
    ChildProcess later = Launch(Probe("exit 0"));
    ASSERT_TRUE(WaitUntil([&] { return console_.FindRow(kCreateFailed) >= 0; }));
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.output;
    EXPECT_NE(answer.output.find("no longer runs; launcher " + std::to_string(later.id()) +
                                 " of that path runs without having started an application"),
              std::string::npos)
        << answer.output;
    console_.Type(testing_support::KeyStroke(' ', 0x39));
    EXPECT_EQ(later.Wait(), std::optional<DWORD>(0));
    ::SetFileAttributesA(Marker().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A launcher at its key wait after a failed create did not write a marker that appears later (a
// launcher that then wrote it was ended outright): it is told by what it started, not by clocks,
// and the marker is stale although that launcher started before the marker was written.
TEST_F(EndToEndStatus, ALauncherAtItsKeyWaitDoesNotKeepALaterMarker) {
    ChildProcess waiting;
    {
        // Held without sharing, as while another launcher writes it: the create fails.
        testing_support::WriteFileBytes(Marker(), "");
        platform::UniqueFile held(
            ::CreateFileA(Marker().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        waiting = Launch(Probe("exit 0"));
        ASSERT_TRUE(WaitUntil([&] { return console_.FindRow(kCreateFailed) >= 0; }));
    }
    // Written after that launcher started, by a launcher that is gone with its application.
    const std::string state = folder_ / "state";
    ChildProcess writer = LaunchSleeper(state);
    writer.Terminate();
    TerminateApplication(state);
    ASSERT_TRUE(waiting.Running());

    const auto before = StateOf(Marker());
    StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.output;
    EXPECT_NE(answer.output.find("no longer runs; launcher " + std::to_string(waiting.id()) +
                                 " of that path runs without having started an application"),
              std::string::npos)
        << answer.output;
    EXPECT_EQ(StateOf(Marker()), before);
    answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 0u) << answer.output;
    EXPECT_FALSE(FileExists(Marker()));
    console_.Type(testing_support::KeyStroke(' ', 0x39));
    EXPECT_EQ(waiting.Wait(), std::optional<DWORD>(0));
}

// Any spelling of the launcher's path names the same launcher, found by the identity of its image
// file (volume serial number and file index), never by the text of its name: started by its long
// path, by "\\?\" and its 8.3 path (listed under its short name) or by its 8.3 path, and asked by
// its long path, its 8.3 path, the same folder through a second drive letter (Y: is drive C:
// again in the tests' prefixes) or its marker. Wine cannot show subst, a UNC path against its
// mapped drive, or a junction; Microsoft documents the volume serial number and file index as
// identifying one file whichever path opened it, so those spellings follow the same rule.
TEST_F(EndToEndStatus, EverySpellingOfTheLaunchersPathFindsTheSameLauncher) {
    const std::string shortExe = testing_support::ShortPath(testing_support::Wide(exe_));
    ASSERT_NE(shortExe, exe_) << "the system made no short name";
    ASSERT_EQ(exe_.rfind("C:\\", 0), 0u) << exe_;
    const std::string otherDrive = "Y:" + exe_.substr(2);
    ASSERT_TRUE(FileExists(otherDrive)) << "the prefix has no drive Y: for drive C: "
                                           "(tests/support/run-on-console.sh --init makes it)";
    struct Start {
        const char* name;
        std::string path;
    };
    int run = 0;
    for (const Start& start :
         {Start{"long path", exe_}, Start{"\\\\?\\ and 8.3 path", "\\\\?\\" + shortExe},
          Start{"8.3 path", shortExe}}) {
        SCOPED_TRACE(std::string("started by its ") + start.name);
        const std::string state = folder_ / ("state-" + std::to_string(++run));
        ChildProcess launcher = ChildProcess::Start(Quoted(start.path) + " " +
                                                    Probe("state " + state + " sleep 60000"));
        ASSERT_TRUE(ApplicationSaysItRuns(launcher, state));
        for (const std::string& asked : {exe_, shortExe, otherDrive, Marker()}) {
            SCOPED_TRACE("asked by " + asked);
            const StatusAnswer answer = Status(Quoted(asked));
            EXPECT_EQ(answer.code, kRunning) << answer.output;
            EXPECT_EQ(answer.output.rfind("running: launcher " + std::to_string(launcher.id()), 0),
                      0u)
                << answer.output;
            // With several paths, one look at the processes answers them all.
            const StatusAnswer together = Status(Quoted(asked) + " " + Quoted(asked));
            EXPECT_EQ(together.code, kRunning) << together.output;
            EXPECT_EQ(together.output.substr(0, together.output.find('\n') + 1),
                      together.output.substr(together.output.find('\n') + 1))
                << together.output;
            EXPECT_NE(together.output.find(": running: launcher " + std::to_string(launcher.id())),
                      std::string::npos)
                << together.output;
            ExpectRemovalRefused(asked);
        }
        launcher.Terminate();
        TerminateApplication(state);
        ::DeleteFileA(Marker().c_str());
    }
}

// A second name of the launcher's file in another folder (a hard link) starts a launcher that
// names its marker after that folder: it is not the launcher of this marker, which stays stale.
TEST_F(EndToEndStatus, ALauncherOfAnotherNameOfTheSameFileDoesNotKeepThisMarker) {
    const std::string state = folder_ / "state";
    ChildProcess first = LaunchSleeper(state);
    first.Terminate();
    TerminateApplication(state);
    const std::string elsewhere = folder_ / "elsewhere";
    testing_support::MakeFolder(elsewhere);
    const std::string link = elsewhere + "\\marklaunch.exe";
    ASSERT_TRUE(::CreateHardLinkA(link.c_str(), exe_.c_str(), nullptr))
        << "error " << ::GetLastError();
    const std::string otherState = folder_ / "other-state";
    ChildProcess other =
        ChildProcess::Start(Quoted(link) + " " + Probe("state " + otherState + " sleep 60000"));
    ASSERT_TRUE(ApplicationSaysItRuns(other, otherState));
    ASSERT_TRUE(FileExists(link + ".startingapp"));

    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.output;
    EXPECT_EQ(answer.output.rfind("stale: started ", 0), 0u) << answer.output;
    other.Terminate();
    TerminateApplication(otherState);
}

// The exe renamed away while its launcher runs (an updater's first step): the launcher's image
// file has no name any more to open it by, so its path is compared with the asked one as Windows
// compares names, without case.
TEST_F(EndToEndStatus, ALauncherWhoseExeWasRenamedIsFoundByItsPathWithoutCase) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    ASSERT_TRUE(::MoveFileA(exe_.c_str(), (folder_ / "old.exe").c_str()))
        << "error " << ::GetLastError();
    std::string otherCase = exe_;
    for (char& c : otherCase) {
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    }
    const StatusAnswer answer = Status(Quoted(otherCase));
    EXPECT_EQ(answer.code, kRunning) << answer.output;
    EXPECT_EQ(answer.output.rfind("running: launcher " + std::to_string(launcher.id()), 0), 0u)
        << answer.output;
}

// A folder or drive that does not exist (a typo, a drive not mapped) leads to no launcher: one
// line, unknown (4), never a crash: under Wine a stack overflow can end a program with 0 and no
// output.
TEST_F(EndToEndStatus, AMissingFolderOrDriveAnswersInOneLine) {
    std::string drive;
    for (char letter = 'Q'; letter <= 'X' && drive.empty(); ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (::GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) {
            drive = std::string(1, letter) + ":";
        }
    }
    ASSERT_FALSE(drive.empty()) << "no free drive letter";
    const std::string shortFolder =
        testing_support::ShortPath(testing_support::Wide(folder_.path()));
    for (const std::string& path :
         {folder_ / "nosuch\\marklaunch.exe", folder_ / "no\\such\\marklaunch.exe.startingapp",
          folder_ / "nosuch\\", shortFolder + "\\NOSUCH~1\\MARK~1.EXE", drive + "\\marklaunch.exe",
          drive + "\\nosuch\\marklaunch.exe.startingapp", "\\\\?\\" + drive + "\\nosuch\\m.exe"}) {
        for (const std::string& options : {std::string{}, std::string{"--wait 5 "}}) {
            SCOPED_TRACE(options + path);
            const StatusAnswer answer = Status(options + Quoted(path));
            EXPECT_EQ(answer.code, kUnknown) << answer.output;
            // A path ending in a separator cannot name a launcher; its quoting may even make the
            // name invalid: unknown all the same.
            EXPECT_EQ(answer.output.rfind(
                          path.ends_with('\\') ? "unknown: " : "unknown: no such launcher", 0),
                      0u)
                << answer.output;
            EXPECT_EQ(answer.output.find('\n'), answer.output.size() - 1)
                << "one line: " << answer.output;
        }
    }
}

// "Ωmega" has no bytes in code page 1252: an ANSI program names that folder only by its short
// name. The launcher started by its wide long path keeps its marker under the short path, and the
// status program asked by the short path finds both.
TEST_F(EndToEndStatus, AShortPathInAFolderOutsideTheCodePageFindsTheLauncher) {
    ASSERT_EQ(::GetACP(), 1252u) << "the folder's name must be outside the ANSI code page";
    const testing_support::LiteralFolder omega(testing_support::Wide(folder_.path()) +
                                               L"\\\u03A9mega");
    const std::wstring exe = omega.path() + L"\\marklaunch.exe";
    ASSERT_TRUE(::CopyFileW(testing_support::Wide(testing_support::MarklaunchExe()).c_str(),
                            exe.c_str(), FALSE))
        << "error " << ::GetLastError();
    const std::string shortExe = testing_support::ShortPath(exe.substr(4));
    ASSERT_EQ(shortExe.find('?'), std::string::npos) << shortExe;
    const std::string shortFolder = shortExe.substr(0, shortExe.rfind('\\'));
    StatusAnswer answer = Status(Quoted(shortFolder + "\\nosuch.exe"));
    EXPECT_EQ(answer.code, kUnknown) << answer.output;
    EXPECT_EQ(answer.output.find('\n'), answer.output.size() - 1) << "one line: " << answer.output;

    const std::string state = folder_ / "state";
    testing_support::StartOptions byLongPath;
    byLongPath.program = exe.substr(4);
    ChildProcess launcher =
        ChildProcess::Start(Probe("state " + state + " sleep 60000"), byLongPath);
    ASSERT_TRUE(ApplicationSaysItRuns(launcher, state));
    for (const std::string& asked : {shortExe, shortExe + ".startingapp"}) {
        answer = Status(Quoted(asked));
        EXPECT_EQ(answer.code, kRunning) << answer.output;
        EXPECT_EQ(answer.output.rfind("running: launcher " + std::to_string(launcher.id()), 0), 0u)
            << answer.output;
    }
    launcher.Terminate();
    TerminateApplication(state);
}

TEST_F(EndToEndStatus, WaitReturnsWhenTheApplicationEnds) {
    // The application ends when the test lets it, not after a time a busy machine may overrun.
    const std::string state = folder_ / "state";
    const testing_support::NamedEvent go;
    ChildProcess launcher = Launch(Probe("state " + state + " wait-event " + go.name()));
    ASSERT_TRUE(ApplicationSaysItRuns(launcher, state));
    ChildProcess waiting = StartStatus("--wait " + Quoted(exe_));
    ::Sleep(500);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";
    go.Set();
    const StatusAnswer answer = Answer(waiting);
    EXPECT_EQ(answer.code, kNotRunning) << answer.output;
    EXPECT_FALSE(launcher.Running());
}

TEST_F(EndToEndStatus, WaitEndsAtItsLimit) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    const StatusAnswer answer = Status("--wait 0.3 " + Quoted(exe_));
    EXPECT_EQ(answer.code, kTimedOut) << answer.output;
    EXPECT_EQ(answer.output.rfind("still running: launcher ", 0), 0u) << answer.output;
}

TEST_F(EndToEndStatus, RemoveStaleRefusesWhileTheLauncherRunsAndRemovesOnceItIsDead) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    ExpectRemovalRefused(exe_);

    launcher.Terminate();
    TerminateApplication(state);
    StatusAnswer answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 0u) << answer.output;
    EXPECT_EQ(answer.output.rfind("removed stale: started ", 0), 0u) << answer.output;
    EXPECT_FALSE(FileExists(Marker()));

    answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, kNotRunning) << answer.output;
}

// A second name of another file in the marker's place is neither judged nor removed. (Wine shows
// a symbolic link as the file itself, so only a hard link is tried here.)
TEST_F(EndToEndStatus, AHardLinkInTheMarkersPlaceIsNotRemoved) {
    const std::string victim = folder_ / "victim";
    const auto before = testing_support::WriteOldFile(victim, "app\r\n03-14-2024 = 09:05:07\r\n");
    ASSERT_TRUE(::CreateHardLinkA(Marker().c_str(), victim.c_str(), nullptr));
    const StatusAnswer status = Status(Quoted(exe_));
    EXPECT_EQ(status.code, kUnknown) << status.output;
    const StatusAnswer removal = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(removal.code, kStale) << removal.output;
    EXPECT_EQ(removal.output.rfind("not removed", 0), 0u) << removal.output;
    EXPECT_EQ(StateOf(victim), before);
    EXPECT_EQ(LinkCount(Marker()), 2u);
}

TEST_F(EndToEndStatus, HelpAndVersionAnswerAlone) {
    StatusAnswer answer = Status("--help");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.output.rfind("Usage: marklaunch-status ", 0), 0u) << answer.output;
    answer = Status("--version");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.output.rfind("marklaunch-status ", 0), 0u) << answer.output;
    answer = Status("/?");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.output.rfind("Usage: marklaunch-status ", 0), 0u) << answer.output;
    answer = Status("--wait --remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 2u);
}

}  // namespace
}  // namespace marklaunch
