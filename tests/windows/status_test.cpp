// marklaunch-status.exe against real launchers: running, terminated, gone, later, waited for,
// removed.
#include <array>
#include <cctype>
#include <string>

#include "launcher_fixture.h"

namespace marklaunch {
namespace {

using testing_support::LinkCount;
using testing_support::StateOf;
using testing_support::StatusExe;

constexpr DWORD kRunning = 0;
constexpr DWORD kStale = 1;
constexpr DWORD kNotRunning = 3;
constexpr DWORD kUnknown = 4;
constexpr DWORD kTimedOut = 124;

struct StatusAnswer {
    DWORD code = 999;
    std::string line;
};

class EndToEndStatus : public LauncherTest {
protected:
    ChildProcess StartStatus(const std::string& arguments) {
        output_ = folder_ / ("status-" + std::to_string(++runs_) + ".out");
        StartOptions options;
        options.stdoutFile = output_;
        return ChildProcess::Start(Quoted(StatusExe()) + " " + arguments, options);
    }

    StatusAnswer Answer(ChildProcess& status) {
        StatusAnswer answer;
        answer.code = status.Wait().value_or(999);
        answer.line = ReadFileBytes(output_);
        return answer;
    }

    StatusAnswer Status(const std::string& arguments) {
        ChildProcess status = StartStatus(arguments);
        return Answer(status);
    }

    // A launcher whose application has said that it runs (its process id is in `state`) and
    // sleeps for `ms`.
    ChildProcess LaunchSleeper(const std::string& state, int ms = 60000) {
        ChildProcess launcher = Launch(Probe("state " + state + " sleep " + std::to_string(ms)));
        EXPECT_TRUE(WaitUntil([&] { return StateWritten(state); }));
        return launcher;
    }

    // The probe holds its state file open, unshared, while it writes it: the state counts once it
    // can be read and holds the process id's whole line.
    static bool StateWritten(const std::string& state) {
        platform::UniqueFile file(::CreateFileA(
            state.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr));
        std::array<char, 512> bytes{};
        DWORD got = 0;
        if (!file || !::ReadFile(file.get(), bytes.data(), bytes.size(), &got, nullptr)) {
            return false;
        }
        const std::string text(bytes.data(), got);
        const std::size_t at = text.find("pid=");
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    }

    static std::string ProcessIdIn(const std::string& state) {
        const std::string text = ReadFileBytes(state);
        const std::size_t at = text.find("pid=");
        return text.substr(at + 4, text.find('\n', at) - at - 4);
    }

    static void TerminateApplication(const std::string& state) {
        const DWORD id = std::stoul(ProcessIdIn(state));
        platform::UniqueKernelHandle application(
            ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        ASSERT_TRUE(application);
        ::TerminateProcess(application.get(), 1);
        ::WaitForSingleObject(application.get(), testing_support::kTimeoutMs);
    }

    int runs_ = 0;
    std::string output_;
};

TEST_F(EndToEndStatus, RunningNamesTheLauncherItsApplicationAndTheMarkersContent) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    for (const std::string& named : {exe_, Marker()}) {
        const StatusAnswer answer = Status(Quoted(named));
        EXPECT_EQ(answer.code, kRunning) << answer.line;
        EXPECT_EQ(answer.line.rfind("running: launcher " + std::to_string(launcher.id()) +
                                        " (marklaunch.exe), application " + ProcessIdIn(state) +
                                        " (probe.exe), started ",
                                    0),
                  0u)
            << answer.line;
        EXPECT_NE(answer.line.find(", command " + Probe("state " + state)), std::string::npos)
            << answer.line;
        EXPECT_EQ(answer.line.find('\n'), answer.line.size() - 1) << "one line";
    }
}

TEST_F(EndToEndStatus, NoMarkerIsNotRunning) {
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
    EXPECT_EQ(answer.line, "not running: no marker " + Marker() + "\r\n");
}

// A launcher ended outright (a task manager's End task) with its application: its marker is
// stale.
TEST_F(EndToEndStatus, ALauncherTerminatedWithItsApplicationLeavesAStaleMarker) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    launcher.Terminate();
    TerminateApplication(state);
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_EQ(answer.line.rfind("stale: started ", 0), 0u) << answer.line;
    EXPECT_NE(answer.line.find("; the launcher that wrote " + Marker() + " no longer runs"),
              std::string::npos)
        << answer.line;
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
    const auto before = StateOf(Marker());
    for (const std::string& named : {exe_, Marker()}) {
        const StatusAnswer answer = Status(Quoted(named));
        EXPECT_EQ(answer.code, kRunning) << answer.line;
        EXPECT_EQ(
            answer.line.rfind(
                "running: launcher gone, application " + application + " (probe.exe), started ", 0),
            0u)
            << answer.line;
    }
    const StatusAnswer removal = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(removal.code, kStale) << removal.line;
    EXPECT_EQ(removal.line.rfind("not removed, the marker is not stale: running:", 0), 0u)
        << removal.line;
    EXPECT_EQ(StateOf(Marker()), before);

    ChildProcess waiting = StartStatus("--wait 60 " + Quoted(exe_));
    ::Sleep(500);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";
    TerminateApplication(state);
    const StatusAnswer waited = Answer(waiting);
    EXPECT_EQ(waited.code, kStale) << waited.line;
    EXPECT_EQ(waited.line.rfind("stale: started ", 0), 0u) << waited.line;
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
    ASSERT_TRUE(WaitUntil([&] { return StateWritten(orphanState); }));
    otherLauncher.Terminate();
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    launcher.Terminate();
    TerminateApplication(state);
    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.line;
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
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_NE(answer.line.find("no longer runs; launcher " + std::to_string(later.id()) +
                               " of that path runs without having started an application"),
              std::string::npos)
        << answer.line;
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
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_NE(answer.line.find("no longer runs; launcher " + std::to_string(waiting.id()) +
                               " of that path runs without having started an application"),
              std::string::npos)
        << answer.line;
    EXPECT_EQ(StateOf(Marker()), before);
    answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 0u) << answer.line;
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
        ASSERT_TRUE(WaitUntil([&] { return StateWritten(state); }));
        const auto before = StateOf(Marker());
        for (const std::string& asked : {exe_, shortExe, otherDrive, Marker()}) {
            SCOPED_TRACE("asked by " + asked);
            const StatusAnswer answer = Status(Quoted(asked));
            EXPECT_EQ(answer.code, kRunning) << answer.line;
            EXPECT_EQ(answer.line.rfind("running: launcher " + std::to_string(launcher.id()), 0),
                      0u)
                << answer.line;
            // With several paths, one look at the processes answers them all.
            const StatusAnswer together = Status(Quoted(asked) + " " + Quoted(asked));
            EXPECT_EQ(together.code, kRunning) << together.line;
            EXPECT_EQ(together.line.substr(0, together.line.find('\n') + 1),
                      together.line.substr(together.line.find('\n') + 1))
                << together.line;
            EXPECT_NE(together.line.find(": running: launcher " + std::to_string(launcher.id())),
                      std::string::npos)
                << together.line;
            const StatusAnswer removal = Status("--remove-stale " + Quoted(asked));
            EXPECT_EQ(removal.code, kStale) << removal.line;
            EXPECT_EQ(removal.line.rfind("not removed, the marker is not stale: running:", 0), 0u)
                << removal.line;
            EXPECT_EQ(StateOf(Marker()), before);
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
    ASSERT_TRUE(WaitUntil([&] { return StateWritten(otherState); }));
    ASSERT_TRUE(FileExists(link + ".startingapp"));

    const StatusAnswer answer = Status(Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_EQ(answer.line.rfind("stale: started ", 0), 0u) << answer.line;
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
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_EQ(answer.line.rfind("running: launcher " + std::to_string(launcher.id()), 0), 0u)
        << answer.line;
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
            EXPECT_EQ(answer.code, kUnknown) << answer.line;
            // A path ending in a separator cannot name a launcher; its quoting may even make the
            // name invalid: unknown all the same.
            EXPECT_EQ(answer.line.rfind(
                          path.ends_with('\\') ? "unknown: " : "unknown: no such launcher", 0),
                      0u)
                << answer.line;
            EXPECT_EQ(answer.line.find('\n'), answer.line.size() - 1)
                << "one line: " << answer.line;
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
    EXPECT_EQ(answer.code, kUnknown) << answer.line;
    EXPECT_EQ(answer.line.find('\n'), answer.line.size() - 1) << "one line: " << answer.line;

    const std::string state = folder_ / "state";
    testing_support::StartOptions byLongPath;
    byLongPath.program = exe.substr(4);
    ChildProcess launcher =
        ChildProcess::Start(Probe("state " + state + " sleep 60000"), byLongPath);
    ASSERT_TRUE(WaitUntil([&] { return StateWritten(state); }));
    for (const std::string& asked : {shortExe, shortExe + ".startingapp"}) {
        answer = Status(Quoted(asked));
        EXPECT_EQ(answer.code, kRunning) << answer.line;
        EXPECT_EQ(answer.line.rfind("running: launcher " + std::to_string(launcher.id()), 0), 0u)
            << answer.line;
    }
    launcher.Terminate();
    TerminateApplication(state);
}

TEST_F(EndToEndStatus, WaitReturnsWhenTheApplicationEnds) {
    // The application ends when the test lets it, not after a time a busy machine may overrun.
    const std::string state = folder_ / "state";
    const testing_support::NamedEvent go;
    ChildProcess launcher = Launch(Probe("state " + state + " wait-event " + go.name()));
    ASSERT_TRUE(WaitUntil([&] { return StateWritten(state); }));
    ChildProcess waiting = StartStatus("--wait " + Quoted(exe_));
    ::Sleep(500);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";
    go.Set();
    const StatusAnswer answer = Answer(waiting);
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
    EXPECT_FALSE(launcher.Running());
}

TEST_F(EndToEndStatus, WaitEndsAtItsLimit) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    const StatusAnswer answer = Status("--wait 0.3 " + Quoted(exe_));
    EXPECT_EQ(answer.code, kTimedOut) << answer.line;
    EXPECT_EQ(answer.line.rfind("still running: launcher ", 0), 0u) << answer.line;
}

TEST_F(EndToEndStatus, RemoveStaleRefusesWhileTheLauncherRunsAndRemovesOnceItIsDead) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    const auto before = StateOf(Marker());
    StatusAnswer answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_EQ(answer.line.rfind("not removed, the marker is not stale: running:", 0), 0u)
        << answer.line;
    EXPECT_EQ(StateOf(Marker()), before);

    launcher.Terminate();
    TerminateApplication(state);
    answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 0u) << answer.line;
    EXPECT_EQ(answer.line.rfind("removed stale: started ", 0), 0u) << answer.line;
    EXPECT_FALSE(FileExists(Marker()));

    answer = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
}

// A second name of another file in the marker's place is neither judged nor removed. (Wine shows
// a symbolic link as the file itself, so only a hard link is tried here.)
TEST_F(EndToEndStatus, AHardLinkInTheMarkersPlaceIsNotRemoved) {
    const std::string victim = folder_ / "victim";
    const auto before = testing_support::WriteOldFile(victim, "app\r\n03-14-2024 = 09:05:07\r\n");
    ASSERT_TRUE(::CreateHardLinkA(Marker().c_str(), victim.c_str(), nullptr));
    const StatusAnswer status = Status(Quoted(exe_));
    EXPECT_EQ(status.code, kUnknown) << status.line;
    const StatusAnswer removal = Status("--remove-stale " + Quoted(exe_));
    EXPECT_EQ(removal.code, kStale) << removal.line;
    EXPECT_EQ(removal.line.rfind("not removed", 0), 0u) << removal.line;
    EXPECT_EQ(StateOf(victim), before);
    EXPECT_EQ(LinkCount(Marker()), 2u);
}

TEST_F(EndToEndStatus, HelpAndVersionAnswerAlone) {
    StatusAnswer answer = Status("--help");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.line.rfind("Usage: marklaunch-status ", 0), 0u) << answer.line;
    answer = Status("--version");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.line.rfind("marklaunch-status ", 0), 0u) << answer.line;
    answer = Status("/?");
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.line.rfind("Usage: marklaunch-status ", 0), 0u) << answer.line;
    answer = Status("--wait --remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 2u);
}

}  // namespace
}  // namespace marklaunch
