// marklaunch-status.exe against real launchers: running, terminated, gone, later, waited for,
// removed.
#include <array>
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

// A launcher ended outright (a task manager's End task) leaves its marker: stale, whether its
// application still runs or has ended too.
TEST_F(EndToEndStatus, ATerminatedLauncherLeavesAStaleMarker) {
    for (const bool applicationEnds : {false, true}) {
        SCOPED_TRACE(applicationEnds ? "application ended" : "application left running");
        const std::string state = folder_ / ("state-" + std::to_string(applicationEnds));
        ChildProcess launcher = LaunchSleeper(state);
        launcher.Terminate();
        if (applicationEnds) {
            TerminateApplication(state);
        }
        const StatusAnswer answer = Status(Quoted(exe_));
        EXPECT_EQ(answer.code, kStale) << answer.line;
        EXPECT_EQ(answer.line.rfind("stale: started ", 0), 0u) << answer.line;
        EXPECT_NE(answer.line.find("; the launcher that wrote " + Marker() + " no longer runs"),
                  std::string::npos)
            << answer.line;
        EXPECT_TRUE(FileExists(Marker())) << "only asked, nothing removed";
        if (!applicationEnds) {
            TerminateApplication(state);
        }
    }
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
                               " of that path started after the marker was written"),
              std::string::npos)
        << answer.line;
    console_.Type(testing_support::KeyStroke(' ', 0x39));
    EXPECT_EQ(later.Wait(), std::optional<DWORD>(0));
    ::SetFileAttributesA(Marker().c_str(), FILE_ATTRIBUTE_NORMAL);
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

TEST_F(EndToEndStatus, WaitReturnsWhenTheLauncherIsTerminatedAndEndsAtItsLimit) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    StatusAnswer answer = Status("--wait 0.3 " + Quoted(exe_));
    EXPECT_EQ(answer.code, kTimedOut) << answer.line;
    EXPECT_EQ(answer.line.rfind("still running: launcher ", 0), 0u) << answer.line;

    ChildProcess waiting = StartStatus("--wait 30 " + Quoted(exe_));
    ::Sleep(300);
    EXPECT_TRUE(waiting.Running());
    launcher.Terminate();
    answer = Answer(waiting);
    EXPECT_EQ(answer.code, kStale) << answer.line;
    TerminateApplication(state);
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
    answer = Status("--wait --remove-stale " + Quoted(exe_));
    EXPECT_EQ(answer.code, 2u);
}

}  // namespace
}  // namespace marklaunch
