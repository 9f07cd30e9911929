// marklaunch-status against real launchers: running, killed, gone, reused, waited for, removed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "emulation.h"
#include "launcher_fixture.h"
#include "marker/marker_text.h"

namespace marklaunch::native_tests {
namespace {

constexpr int kRunning = 0;
constexpr int kStale = 1;
constexpr int kNotRunning = 3;
constexpr int kUnknown = 4;
constexpr int kTimedOut = 124;
// The user the other-user cases run as.
constexpr uid_t kOtherUser = 65534;

struct StatusAnswer {
    int code = -1;
    std::string line;
};

class StatusTest : public LauncherTest {
public:
    // marklaunch-status ARGUMENTS..., without a terminal, from the test folder.
    Process StartStatus(const std::vector<std::string>& arguments,
                        std::optional<uid_t> user = std::nullopt) {
        std::vector<std::string> command = {StatusBinary()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return StartCommand(command, user);
    }

    // Any command (a status run wrapped in another program), its output kept as a status run's.
    Process StartCommand(const std::vector<std::string>& command,
                         std::optional<uid_t> user = std::nullopt) {
        const std::string output = folder_ / ("status-" + std::to_string(++runs_) + ".out");
        Fd stream = OutputFile(output);
        ::fchown(stream.get(), user.value_or(0), user.value_or(0));
        StartSpec spec;
        spec.arguments = command;
        spec.folder = folder_.path();
        spec.output = stream.get();
        spec.user = user;
        outputs_.push_back(output);
        return Process::Start(spec);
    }

    StatusAnswer Answer(Process& status) {
        const std::optional<int> ended = status.Wait();
        StatusAnswer answer;
        if (ended && WIFEXITED(*ended)) {
            answer.code = WEXITSTATUS(*ended);
        }
        answer.line = ReadFileBytes(outputs_.back());
        return answer;
    }

    StatusAnswer Status(const std::vector<std::string>& arguments,
                        std::optional<uid_t> user = std::nullopt) {
        Process status = StartStatus(arguments, user);
        return Answer(status);
    }

    StatusAnswer Command(const std::vector<std::string>& command,
                         std::optional<uid_t> user = std::nullopt) {
        Process status = StartCommand(command, user);
        return Answer(status);
    }

    // A marker that no launcher keeps, as a power loss leaves it.
    void LeaveStaleMarker() const { WriteOldFile(Marker(), "app\r\n03-14-2024 = 09:05:07\r\n"); }

    // A process that holds a lock of that kind on the marker ("record", "description",
    // "whole"), started under `name` as its argv[0], as `user`.
    Process HoldLock(const std::string& kind, const std::string& name,
                     std::optional<uid_t> user = std::nullopt) {
        // Where any user may say that it is ready.
        const std::string shared = folder_ / "shared";
        if (!Exists(shared)) {
            MakeFolder(shared, 0777);
            ::chmod(shared.c_str(), 0777);
        }
        const std::string ready = shared + "/locked-" + std::to_string(++runs_);
        StartSpec spec;
        spec.arguments = {name, "lock", kind, Marker(), "ready", ready, "sleep", "60000"};
        spec.file = ProbeBinary();
        spec.folder = folder_.path();
        spec.user = user;
        Process holder = Process::Start(spec);
        EXPECT_TRUE(WaitUntil([&] { return Exists(ready); })) << kind;
        return holder;
    }

    // A launcher whose program says it runs (its process id in `ready`) and then sleeps.
    Process LaunchSleeper(const std::string& ready) {
        Process launcher = Launch(Probe({"ready", ready, "sleep", "60000"}));
        EXPECT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
        return launcher;
    }

    static std::string ProcessIdIn(const std::string& ready) { return ReadFileBytes(ready); }

    // The launcher ended outright: nobody deletes its marker.
    static void Kill(Process& launcher) {
        launcher.Signal(SIGKILL);
        EXPECT_EQ(DescribeStatus(launcher.Wait()), "signal 9");
    }

private:
    int runs_ = 0;
    std::vector<std::string> outputs_;
};

// Both ways of naming it: the launcher's name, and its marker's.
class StatusOfALauncher : public StatusTest, public testing::WithParamInterface<bool> {
public:
    std::string Named() const { return GetParam() ? Marker() : launcher_; }
};

TEST_P(StatusOfALauncher, RunningNamesTheLauncherItsApplicationAndTheMarkersContent) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    const StatusAnswer answer = Status({Named()});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    // The launcher's name as the system keeps it; the emulator's own under emulation.
    const std::string name = EmulatorHidesFailedStarts() ? "" : " (marklaunch)";
    EXPECT_TRUE(
        answer.line.starts_with("running: launcher " + std::to_string(launcher.pid()) + name))
        << answer.line;
    EXPECT_NE(answer.line.find(", application " + ProcessIdIn(ready) + " ("), std::string::npos)
        << answer.line;
    EXPECT_NE(answer.line.find(", command " + ProbeBinary() + " ready " + ready), std::string::npos)
        << answer.line;
    EXPECT_TRUE(answer.line.ends_with("\n")) << answer.line;
    EXPECT_EQ(answer.line.find('\n'), answer.line.size() - 1) << "one line";

    // What shows it: the launcher holds a shared record lock on its marker, which names it to
    // anyone who may read the marker (as lslocks shows it).
    const Fd marker(::open(Marker().c_str(), O_RDONLY | O_CLOEXEC));
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(marker.get(), F_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_RDLCK);
    EXPECT_EQ(probe.l_pid, launcher.pid());
}

TEST_P(StatusOfALauncher, NoMarkerIsNotRunning) {
    const StatusAnswer answer = Status({Named()});
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
    EXPECT_EQ(answer.line, "not running: no marker " + Marker() + "\n");
}

INSTANTIATE_TEST_SUITE_P(ByName, StatusOfALauncher, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Marker" : "Launcher";
                         });

// A launcher killed outright leaves its marker: stale, whether its application still runs or
// has ended too.
class KilledLauncher : public StatusTest, public testing::WithParamInterface<bool> {};

TEST_P(KilledLauncher, LeavesAStaleMarker) {
    const bool applicationEnds = GetParam();
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    Kill(launcher);
    if (applicationEnds) {
        ::kill(std::stoi(ProcessIdIn(ready)), SIGKILL);
    }
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("stale: started ")) << answer.line;
    EXPECT_TRUE(
        answer.line.ends_with("; the launcher that wrote " + Marker() + " no longer runs\n"))
        << answer.line;
    EXPECT_TRUE(Exists(Marker())) << "only asked, nothing removed";
}

INSTANTIATE_TEST_SUITE_P(Application, KilledLauncher, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Ended" : "LeftRunning";
                         });

TEST_F(StatusTest, ALauncherWhoseMarkerWasDeletedRunsWithoutOne) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesLauncherNames;
    }
    const std::string ready = folder_ / "ready";
    Process launcher = Launch(Probe({"delete", Marker(), "ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
    EXPECT_EQ(answer.line, "not running: no marker " + Marker() + "; launcher " +
                               std::to_string(launcher.pid()) + " of that path runs without one\n");
}

// A launcher of the same path that started after the marker was written did not write it: here
// one that found the marker read-only and waits for a key after its create message. When the
// system lets a test choose process ids, it even gets the dead launcher's id.
TEST_F(StatusTest, ALaterLauncherOfThePathDoesNotKeepADeadOnesMarker) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesLauncherNames;
    }
    const std::string ready = folder_ / "ready";
    Process first = LaunchSleeper(ready);
    const pid_t deadId = first.pid();
    Kill(first);
    ASSERT_EQ(::chmod(Marker().c_str(), 0444), 0);
    // Clearly later than the marker's writing, beyond the coarseness of the two clocks.
    std::this_thread::sleep_for(200ms);
    std::optional<Process> later;
    // Other processes of the machine may take the id first: a few tries, where ids can be chosen.
    bool idsChosen = true;
    for (int attempt = 0; attempt < 20 && idsChosen && (!later || later->pid() != deadId);
         ++attempt) {
        if (later) {
            terminal_->Type("x");
            ExpectCreateFailedEnd(*later);
            later.reset();
        }
        std::ofstream lastId("/proc/sys/kernel/ns_last_pid");
        idsChosen = static_cast<bool>(lastId << deadId - 1 << std::flush);
        later.emplace(Launch(Probe({"exit", "0"})));
        ExpectMessageAndKeyWait(*later, kCreateFailed, attempt);
    }
    if (later->pid() != deadId) {
        std::cout << "the later launcher did not get the dead one's id " << deadId
                  << " (choosing ids needs root), it has " << later->pid() << "\n";
    }
    // It holds no lock on the marker: it is not the writer, whatever its id and name.
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(
        answer.line.ends_with("; the launcher that wrote " + Marker() + " no longer runs\n"))
        << answer.line;
    terminal_->Type("x");
    ExpectCreateFailedEnd(*later);
}

TEST_F(StatusTest, WaitReturnsWhenTheApplicationEnds) {
    const std::string ready = folder_ / "ready";
    const std::string go = folder_ / "go";
    Process launcher = Launch(Probe({"ready", ready, "await", go}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    Process waiting = StartStatus({"--wait", launcher_});
    WaitUntil([] { return false; }, [&] { terminal_->Pump(); }, 500ms);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";
    WriteFileBytes(go, "");
    ExpectCleanEnd(launcher);
    const StatusAnswer answer = Answer(waiting);
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
}

TEST_F(StatusTest, WaitReturnsWhenTheLauncherIsKilled) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    Process waiting = StartStatus({"--wait", "30", launcher_});
    WaitUntil([] { return false; }, [&] { terminal_->Pump(); }, 300ms);
    EXPECT_TRUE(waiting.Running());
    Kill(launcher);
    const StatusAnswer answer = Answer(waiting);
    EXPECT_EQ(answer.code, kStale) << answer.line;
}

TEST_F(StatusTest, WaitEndsAtItsTimeLimit) {
    Process launcher = LaunchSleeper(folder_ / "ready");
    const StatusAnswer answer = Status({"--wait", "0.3", launcher_});
    EXPECT_EQ(answer.code, kTimedOut) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("still running: launcher ")) << answer.line;
}

TEST_F(StatusTest, RemoveStaleRefusesWhileTheLauncherRunsAndRemovesOnceItIsDead) {
    Process launcher = LaunchSleeper(folder_ / "ready");
    const std::string before = FileState(Marker());
    StatusAnswer answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("not removed, the marker is not stale: running:"))
        << answer.line;
    EXPECT_EQ(FileState(Marker()), before);

    Kill(launcher);
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("removed stale: started ")) << answer.line;
    EXPECT_FALSE(Exists(Marker()));

    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
}

// Something other than the launcher's own file in the marker's place is never removed, nor what
// it leads to.
class LinkInTheMarkersPlace : public StatusTest, public testing::WithParamInterface<bool> {};

TEST_P(LinkInTheMarkersPlace, IsNotRemoved) {
    const bool symbolic = GetParam();
    const std::string victim = folder_ / "victim";
    WriteOldFile(victim, "app\r\n03-14-2024 = 09:05:07\r\n");
    const std::string before = FileState(victim);
    ASSERT_EQ(symbolic ? ::symlink(victim.c_str(), Marker().c_str())
                       : ::link(victim.c_str(), Marker().c_str()),
              0);
    const StatusAnswer status = Status({launcher_});
    EXPECT_EQ(status.code, kUnknown) << status.line;
    const StatusAnswer removal = Status({"--remove-stale", launcher_});
    EXPECT_EQ(removal.code, kStale) << removal.line;
    EXPECT_TRUE(removal.line.starts_with("not removed")) << removal.line;
    EXPECT_EQ(FileState(victim), before);
    EXPECT_TRUE(symbolic ? IsSymbolicLink(Marker()) : LinkCount(Marker()) == 2u);
}

INSTANTIATE_TEST_SUITE_P(Kind, LinkInTheMarkersPlace, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Symbolic" : "Hard";
                         });

// Another user's launcher, seen by an unprivileged user: the right answer, or unknown where the
// system hides what decides it, never a wrong one. Readable or not, the marker's locks are seen;
// whether their holder is the launcher, this user may not be able to check.
class AnotherUsersMarker : public StatusTest, public testing::WithParamInterface<bool> {};

TEST_P(AnotherUsersMarker, IsJudgedRightOrUnknown) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running a launcher and a reader as two users needs root";
    }
    const bool readable = GetParam();
    if (!readable && EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesLauncherNames;
    }
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    ASSERT_EQ(::chmod(Marker().c_str(), readable ? 0644 : 0600), 0);
    const auto expectOneOf = [](const StatusAnswer& answer, int right) {
        EXPECT_TRUE(answer.code == right || answer.code == kUnknown) << answer.line;
    };
    expectOneOf(Status({launcher_}, kOtherUser), kRunning);
    Kill(launcher);
    expectOneOf(Status({launcher_}, kOtherUser), kStale);
    const StatusAnswer removal = Status({"--remove-stale", launcher_}, kOtherUser);
    EXPECT_EQ(removal.code, kStale) << "this user may not delete it: " << removal.line;
    EXPECT_TRUE(Exists(Marker()));
}

INSTANTIATE_TEST_SUITE_P(Marker, AnotherUsersMarker, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Readable" : "Unreadable";
                         });

TEST_F(StatusTest, HelpAndVersionAnswerAlone) {
    StatusAnswer answer = Status({"--help"});
    EXPECT_EQ(answer.code, 0);
    EXPECT_TRUE(answer.line.starts_with("Usage: marklaunch-status ")) << answer.line;
    answer = Status({"--version"});
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.line, "marklaunch-status " MARKLAUNCH_VERSION "\n");
    answer = Status({"--wait", "--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 2);
    EXPECT_EQ(answer.line, "") << "usage errors go to standard error";

    // An answer that cannot be written is an error, as the usual tools end.
    for (const char* option : {"--help", "--version"}) {
        const std::string err = folder_ / "err";
        Fd error = OutputFile(err);
        Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(full);
        StartSpec spec;
        spec.arguments = {StatusBinary(), option};
        spec.folder = folder_.path();
        spec.output = full.get();
        spec.error = error.get();
        Process status = Process::Start(spec);
        EXPECT_EQ(DescribeStatus(status.Wait()), "exit 1") << option;
        EXPECT_EQ(ReadFileBytes(err), "marklaunch-status: write error: No space left on device\n");
    }
}

// The lock is the authority: only a holder that runs the launcher's own program file keeps a
// marker. Unrelated locks, and processes that merely call themselves by the launcher's path,
// keep nothing.
struct LockHolderCase {
    const char* name;
    std::string kind;  // the lock the holder takes; empty: no holder
    bool forgedName;   // started under the launcher's path as its argv[0]
    bool otherUser;    // the holder runs as another user
};

void PrintTo(const LockHolderCase& c, std::ostream* out) {
    *out << c.name;
}

class LockAuthority : public StatusTest, public testing::WithParamInterface<LockHolderCase> {};

TEST_P(LockAuthority, OnlyTheLaunchersOwnLockKeepsTheMarker) {
    const LockHolderCase& holderCase = GetParam();
    if (holderCase.otherUser && ::geteuid() != 0) {
        GTEST_SKIP() << "a holder of another user needs root";
    }
    LeaveStaleMarker();
    std::optional<Process> holder;
    if (!holderCase.kind.empty()) {
        holder.emplace(HoldLock(holderCase.kind, holderCase.forgedName ? launcher_ : ProbeBinary(),
                                holderCase.otherUser ? std::optional(kOtherUser) : std::nullopt));
    }
    const std::string before = FileState(Marker());
    StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
    EXPECT_FALSE(Exists(Marker()));

    // The same holder beside a real launcher of that path: running, and kept.
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    std::optional<Process> second;
    if (!holderCase.kind.empty() && holderCase.kind != "whole") {
        second.emplace(HoldLock(holderCase.kind, holderCase.forgedName ? launcher_ : ProbeBinary(),
                                holderCase.otherUser ? std::optional(kOtherUser) : std::nullopt));
    }
    answer = Status({launcher_});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_TRUE(
        answer.line.starts_with("running: launcher " + std::to_string(launcher.pid()) + " "))
        << answer.line;
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(Exists(Marker()));
    static_cast<void>(before);
}

INSTANTIATE_TEST_SUITE_P(
    Holder, LockAuthority,
    testing::Values(LockHolderCase{"None", "", false, false},
                    LockHolderCase{"UnrelatedRecordLock", "record", false, false},
                    LockHolderCase{"DescriptionLock", "description", false, false},
                    LockHolderCase{"ForgedNameOfAnotherUser", "record", true, true}),
    [](const testing::TestParamInfo<LockHolderCase>& info) { return info.param.name; });

// A launcher that found the marker taken and waits for its key holds no lock: a dead launcher's
// marker stays stale beside it, and is removed.
TEST_F(StatusTest, ALauncherAtItsKeyWaitKeepsNoMarker) {
    LeaveStaleMarker();
    ASSERT_EQ(::chmod(Marker().c_str(), 0444), 0);
    Process later = Launch(Probe({"exit", "0"}));
    ExpectMessageAndKeyWait(later, kCreateFailed);
    StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    ASSERT_EQ(::chmod(Marker().c_str(), 0644), 0);
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
    terminal_->Type("x");
    ExpectCreateFailedEnd(later);
}

// A marker held for writing for a moment (as a launcher holds it while it writes) is waited for,
// then judged: here nobody keeps it afterwards, so it is stale, not unknown.
TEST_F(StatusTest, AMarkerBeingWrittenForAMomentIsWaitedFor) {
    LeaveStaleMarker();
    const std::string ready = folder_ / "ready";
    StartSpec spec;
    spec.arguments = {ProbeBinary(), "lock", "whole", Marker(), "ready", ready, "sleep", "600"};
    spec.folder = folder_.path();
    Process writer = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_EQ(DescribeStatus(writer.Wait()), "exit 0");
}

// The launcher killed while its application runs: the application keeps the marker live through
// the descriptor it inherited, and is named; nothing removes the marker; a wait lasts until the
// application ends, and then the marker is stale.
TEST_F(StatusTest, AnApplicationThatOutlivesItsKilledLauncherKeepsTheMarker) {
    const std::string ready = folder_ / "ready";
    // It lives through the hangup that the launcher's end brings to its terminal.
    Process launcher = Launch(Probe({"catch", "ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    const pid_t application = std::stoi(ProcessIdIn(ready));
    Process waiting = StartStatus({"--wait", launcher_});
    const std::string before = FileState(Marker());
    Kill(launcher);

    StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("running: launcher gone, application " +
                                        std::to_string(application) + " ("))
        << answer.line;
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(
        answer.line.starts_with("not removed, the marker is not stale: running: launcher "
                                "gone, application "))
        << answer.line;
    EXPECT_EQ(FileState(Marker()), before) << "the marker's bytes and times stay";
    WaitUntil([] { return false; }, [&] { terminal_->Pump(); }, 300ms);
    EXPECT_TRUE(waiting.Running()) << "it waits while the application runs";

    ::kill(application, SIGKILL);
    answer = Answer(waiting);
    EXPECT_EQ(answer.code, kStale) << answer.line;
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
}

// A launcher started under a made-up name (an argv[0] that leads nowhere) writes the marker of
// its own program file, and is found by that file: running, not stale.
TEST_F(StatusTest, ALauncherStartedUnderAMadeUpNameIsFoundByItsFile) {
    const std::string ready = folder_ / "ready";
    StartSpec spec = Spec(Probe({"ready", ready, "sleep", "60000"}));
    spec.file = launcher_;
    spec.arguments[0] = "made-up-name";
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    ASSERT_TRUE(Exists(Marker()));
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_TRUE(
        answer.line.starts_with("running: launcher " + std::to_string(launcher.pid()) + " "))
        << answer.line;
}

// What the application inherits: one descriptor of the marker, opened read-only.
TEST_F(StatusTest, TheApplicationInheritsOneReadOnlyDescriptorOfTheMarker) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    const std::string application = "/proc/" + ProcessIdIn(ready);
    struct stat marker {};
    ASSERT_EQ(::stat(Marker().c_str(), &marker), 0);
    std::vector<std::string> onTheMarker;
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat open {};
        const std::string link = application + "/fd/" + std::to_string(fd);
        if (::stat(link.c_str(), &open) == 0 && open.st_dev == marker.st_dev &&
            open.st_ino == marker.st_ino) {
            onTheMarker.push_back(ReadFileBytes(application + "/fdinfo/" + std::to_string(fd)));
        }
    }
    ASSERT_EQ(onTheMarker.size(), 1u);
    const std::size_t flags = onTheMarker[0].find("flags:\t");
    ASSERT_NE(flags, std::string::npos) << onTheMarker[0];
    const unsigned long mode = std::stoul(onTheMarker[0].substr(flags + 7), nullptr, 8);
    EXPECT_EQ(mode & O_ACCMODE, static_cast<unsigned long>(O_RDONLY)) << onTheMarker[0];
}

// A stopped launcher does not collect its ended application: that application is not named.
TEST_F(StatusTest, AStoppedLaunchersEndedApplicationIsNotNamed) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    launcher.Signal(SIGSTOP);
    const pid_t application = std::stoi(ProcessIdIn(ready));
    ::kill(application, SIGKILL);
    // Ended, but not collected: the system still lists it, as a zombie.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string stat = ReadFileBytes("/proc/" + std::to_string(application) + "/stat");
        return stat.find(") Z ") != std::string::npos;
    }));
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_NE(answer.line.find(", application not seen, "), std::string::npos) << answer.line;
    launcher.Signal(SIGCONT);
}

// What is typed: a path that leads to nothing at all is no launcher (unknown, not "not running"),
// an empty one (an unset variable) a usage error.
TEST_F(StatusTest, APathToNothingIsNoSuchLauncherAndAnEmptyOneAUsageError) {
    const std::string typo = folder_ / "marklaunhc";
    StatusAnswer answer = Status({typo});
    EXPECT_EQ(answer.code, kUnknown) << answer.line;
    EXPECT_EQ(answer.line, "unknown: no such launcher, " + typo + ".startingapp\n");
    answer = Status({"--wait", "600", typo});
    EXPECT_EQ(answer.code, kUnknown) << answer.line;
    answer = Status({"--remove-stale", typo});
    EXPECT_NE(answer.code, 0) << answer.line;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{""}, std::vector<std::string>{"--wait", "600", ""},
          std::vector<std::string>{"--remove-stale", ""}}) {
        answer = Status(arguments);
        EXPECT_EQ(answer.code, 2) << arguments.size();
    }
}

// The marker's text is anyone's who may write it: no byte of it reaches the terminal as a
// control, C1 controls (alone, or written in UTF-8) included.
TEST_F(StatusTest, ControlBytesOfTheMarkerAreShownEscaped) {
    WriteOldFile(Marker(),
                 "a\x9b"
                 "2Jb\xc2\x9b"
                 "c \xc3\xab\r\n03-14-2024 = 09:05:07\r\n");
    const StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_NE(answer.line.find("command a\\x9b2Jb\\xc2\\x9bc \xc3\xab;"), std::string::npos)
        << answer.line;
}

// --- The environments a status program meets, each in a mount namespace of its own -----------

// A command run in a mount namespace prepared by `setup` (a shell command), as this user or as
// the other one. Needs root, as unshare does.
std::vector<std::string> InNamespace(const std::string& setup, bool otherUser,
                                     const std::vector<std::string>& command) {
    std::vector<std::string> wrapped = {
        "/usr/bin/unshare",
        "-m",
        "--propagation",
        "private",
        "sh",
        "-c",
        setup + " && exec " +
            (otherUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
            "\"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

constexpr char kWithoutProc[] = "umount -l /proc";
constexpr char kHidePid[] = "mount -t proc -o hidepid=invisible proc /proc";
constexpr char kAsIs[] = "true";

// Whether some process holds the file open, read-write when asked: a test waits on it for a
// process to reach a step.
bool HeldOpen(const std::string& path, bool readWrite) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return false;
    }
    DIR* processes = ::opendir("/proc");
    bool held = false;
    while (const struct dirent* process = processes ? ::readdir(processes) : nullptr) {
        const std::string base = std::string("/proc/") + process->d_name;
        DIR* descriptors = ::opendir((base + "/fd").c_str());
        while (const struct dirent* fd = descriptors ? ::readdir(descriptors) : nullptr) {
            struct stat open {};
            if (::stat((base + "/fd/" + fd->d_name).c_str(), &open) != 0 ||
                open.st_dev != file.st_dev || open.st_ino != file.st_ino) {
                continue;
            }
            const std::string info = ReadFileBytes(base + "/fdinfo/" + fd->d_name);
            const std::size_t flags = info.find("flags:\t");
            const unsigned long mode =
                flags == std::string::npos ? 0 : std::stoul(info.substr(flags + 7), nullptr, 8);
            held = held || !readWrite || (mode & O_ACCMODE) == O_RDWR;
        }
        if (descriptors) {
            ::closedir(descriptors);
        }
    }
    if (processes) {
        ::closedir(processes);
    }
    return held;
}

// Whether anyone holds the writers' lock (flock) on the file, as the system lists it.
bool WritersLockHeld(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(file.st_ino) + " ";
    const std::string locks = ReadFileBytes("/proc/locks");
    std::size_t start = 0;
    for (std::size_t end; (end = locks.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = locks.substr(start, end - start);
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class StatusEnvironment : public StatusTest {
public:
    void SetUp() override {
        StatusTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mount namespaces and other users need root";
        }
        if (EmulatorHidesFailedStarts()) {
            GTEST_SKIP() << "these runs wrap the programs in other tools (unshare, strace, time, "
                            "faketime), which do not start them through the emulator";
        }
        // A folder that the other user may pass through and write its measurements in.
        ::chmod(folder_.path().c_str(), 0755);
        MakeFolder(folder_ / "shared", 0777);
        ::chmod((folder_ / "shared").c_str(), 0777);
    }

    StatusAnswer StatusIn(const std::string& setup, bool otherUser,
                          const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {StatusBinary()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Command(InNamespace(setup, otherUser, command),
                       otherUser ? std::nullopt : std::nullopt);
    }
};

// Without /proc (a chroot, a small container) the launcher still holds its lock, so a live
// marker is never stale there and never removed; a dead one is proved stale by its lack of locks.
TEST_F(StatusEnvironment, WithoutProcALiveMarkerIsNeverStaleAndADeadOneIsRemoved) {
    const std::string ready = folder_ / "ready";
    StartSpec spec = Spec(Probe({"catch", "ready", ready, "sleep", "60000"}));
    spec.arguments = InNamespace(kWithoutProc, false, spec.arguments);
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));

    // From outside, with /proc: the launcher itself by its own lock, proved by its program file.
    StatusAnswer answer = Status({launcher_});
    EXPECT_EQ(answer.code, kRunning) << answer.line;
    EXPECT_TRUE(answer.line.starts_with("running: launcher ") &&
                !answer.line.starts_with("running: launcher gone"))
        << answer.line;
    // Inside: its lock is seen, its holder cannot be checked.
    answer = StatusIn(kWithoutProc, false, {launcher_});
    EXPECT_EQ(answer.code, kUnknown) << answer.line;
    answer = StatusIn(kWithoutProc, false, {"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(Exists(Marker()));

    // Killed, its application alive: the claim keeps the marker, also without /proc.
    Kill(launcher);
    answer = StatusIn(kWithoutProc, false, {"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(Exists(Marker()));

    ::kill(std::stoi(ProcessIdIn(ready)), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Status({launcher_}).code == kStale; }));
    answer = StatusIn(kWithoutProc, false, {launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    answer = StatusIn(kWithoutProc, false, {"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
    EXPECT_FALSE(Exists(Marker()));
}

// In a pid namespace of its own (a container that shares the marker's folder) the launcher and
// its application are outside what /proc shows: their locks are seen, their holders cannot be
// checked, so a live marker is unknown and stays; a dead one is still proved stale.
TEST_F(StatusEnvironment, FromAnotherPidNamespaceALiveMarkerIsUnknownAndStays) {
    const std::string ready = folder_ / "ready";
    Process launcher = Launch(Probe({"catch", "ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    const auto inOwnNamespace = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"/usr/bin/unshare", "-p", "-f", "--mount-proc",
                                            StatusBinary()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Command(command);
    };
    StatusAnswer answer = inOwnNamespace({launcher_});
    EXPECT_EQ(answer.code, kUnknown) << answer.line;
    Kill(launcher);
    answer = inOwnNamespace({launcher_});
    EXPECT_EQ(answer.code, kUnknown) << "the application runs on: " << answer.line;
    answer = inOwnNamespace({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(Exists(Marker()));
    ::kill(std::stoi(ProcessIdIn(ready)), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Status({launcher_}).code == kStale; }));
    answer = inOwnNamespace({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
}

// hidepid=invisible hides root's processes from another user: what it cannot check is unknown,
// never stale, even beside a launcher of another path that it does see; what the locks prove
// (no lock at all) is still stale.
TEST_F(StatusEnvironment, HiddenProcessesMakeUnknownNeverStale) {
    const std::string other = folder_ / "shared/other";
    CopyFile(MarklaunchBinary(), other);
    StartSpec visible;
    visible.arguments = {other, ProbeBinary(), "sleep", "60000"};
    visible.folder = folder_ / "shared";
    visible.user = kOtherUser;
    Process visibleLauncher = Process::Start(visible);
    ASSERT_TRUE(WaitUntil([&] { return Exists(other + ".startingapp"); }));

    const std::string ready = folder_ / "ready";
    Process launcher = Launch(Probe({"catch", "ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    for (const mode_t mode : {0644, 0600}) {
        ASSERT_EQ(::chmod(Marker().c_str(), mode), 0);
        StatusAnswer answer = StatusIn(kHidePid, true, {launcher_});
        EXPECT_EQ(answer.code, kUnknown) << mode << ": " << answer.line;
        answer = StatusIn(kHidePid, true, {"--remove-stale", launcher_});
        EXPECT_EQ(answer.code, kStale) << answer.line;
    }
    // The launcher killed, its application alive and hidden.
    Kill(launcher);
    for (const mode_t mode : {0644, 0600}) {
        ASSERT_EQ(::chmod(Marker().c_str(), mode), 0);
        const StatusAnswer answer = StatusIn(kHidePid, true, {launcher_});
        EXPECT_EQ(answer.code, kUnknown) << mode << ": " << answer.line;
    }
    ::kill(std::stoi(ProcessIdIn(ready)), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Status({launcher_}).code == kStale; }));
    const StatusAnswer answer = StatusIn(kHidePid, true, {launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    visibleLauncher.Signal(SIGTERM);
}

// The reader's clock stepped an hour either way after the launcher's start changes nothing: no
// start time is turned into wall-clock time.
TEST_F(StatusEnvironment, AClockStepChangesNoAnswer) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    for (const char* step : {"+1h", "-1h"}) {
        const StatusAnswer answer =
            Command({"/usr/bin/env", "FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1", "faketime",
                     "-f", step, StatusBinary(), launcher_});
        EXPECT_EQ(answer.code, kRunning) << step << ": " << answer.line;
        EXPECT_TRUE(
            answer.line.starts_with("running: launcher " + std::to_string(launcher.pid()) + " "))
            << step << ": " << answer.line;
    }
    Kill(launcher);
    ASSERT_TRUE(WaitUntil([&] { return Status({launcher_}).code == kStale; }));
    const StatusAnswer answer =
        Command({"/usr/bin/env", "FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1", "faketime",
                 "-f", "+1h", StatusBinary(), launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
}

// --wait blocks in the system: a few hundredths of a second of processor time over three
// seconds, whether it waits on a launcher it sees or on a lock holder that hidepid hides.
TEST_F(StatusEnvironment, WaitUsesNoProcessorTime) {
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    for (const bool hidden : {false, true}) {
        const std::string times = folder_ / (hidden ? "shared/hidden" : "shared/seen");
        const StatusAnswer answer =
            Command(InNamespace(hidden ? kHidePid : kAsIs, hidden,
                                {"/usr/bin/time", "-f", "%U %S", "-o", times, StatusBinary(),
                                 "--wait", "3", launcher_}));
        EXPECT_EQ(answer.code, kTimedOut) << answer.line;
        EXPECT_TRUE(answer.line.starts_with(hidden ? "still unknown: " : "still running: "))
            << answer.line;
        // time(1) says first that the command ended with 124, then the figures.
        std::string figures = ReadFileBytes(times);
        figures = figures.substr(figures.rfind('\n', figures.size() - 2) + 1);
        double user = 0;
        double system = 0;
        ASSERT_EQ(std::sscanf(figures.c_str(), "%lf %lf", &user, &system), 2)
            << ReadFileBytes(times);
        std::cout << (hidden ? "hidden" : "seen") << ": " << user + system
                  << " s of processor time over 3 s\n";
        EXPECT_LE(user + system, 0.1) << ReadFileBytes(times);
    }
}

// --- Races, widened by strace's delays -------------------------------------------------------

// A removal while a launcher starts: the launcher opened the stale marker and waits for its
// writers' lock; the marker is removed meanwhile. The launcher then holds a file without a name:
// it shows its create message and starts nothing, rather than run without a marker.
TEST_F(StatusEnvironment, ALauncherWhoseMarkerWasRemovedAsItStartedStartsNothing) {
    LeaveStaleMarker();
    const std::string ready = folder_ / "ready";
    StartSpec spec = Spec(Probe({"ready", ready, "sleep", "60000"}));
    spec.arguments.insert(
        spec.arguments.begin(),
        {"/usr/bin/strace", "-f", "-qq", "-o", folder_ / "strace.log", "-e", "trace=flock", "-e",
         std::string("inject=flock:delay_enter=") + kRaceWindow + ":when=1"});
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return HeldOpen(Marker(), true); }, [&] { terminal_->Pump(); }));
    const StatusAnswer answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, 0) << answer.line;
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    EXPECT_FALSE(Exists(ready)) << "nothing was started";
    EXPECT_FALSE(Exists(Marker()));
    terminal_->Type("x");
    ExpectCreateFailedEnd(launcher);
}

// A removal during the launcher's hand-over from its writers' lock to the lock it keeps: the
// writers' lock is gone, the application not yet started. The launcher's own lock is already
// held, so the marker is not removed.
TEST_F(StatusEnvironment, ARemovalDuringTheLaunchersHandOverRemovesNothing) {
    const std::string ready = folder_ / "ready";
    StartSpec spec = Spec(Probe({"ready", ready, "sleep", "60000"}));
    spec.arguments.insert(
        spec.arguments.begin(),
        {"/usr/bin/strace", "-f", "-qq", "-o", folder_ / "strace.log", "-e", "trace=flock", "-e",
         std::string("inject=flock:delay_exit=") + kRaceWindow + ":when=2"});
    Process launcher = Process::Start(spec);
    // Written, and the writers' lock released: the launcher is in the delay after that.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReadMarkerFromEnd(ReadFileBytes(Marker())).complete &&
                   !WritersLockHeld(Marker());
        },
        [&] { terminal_->Pump(); }));
    ASSERT_FALSE(Exists(ready));
    // The launcher's own lock already holds: it is named, not taken for an application.
    StatusAnswer answer = Status({launcher_});
    EXPECT_TRUE(answer.line.starts_with("running: launcher ") &&
                !answer.line.starts_with("running: launcher gone"))
        << answer.line;
    answer = Status({"--remove-stale", launcher_});
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_TRUE(Exists(Marker()));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    EXPECT_EQ(Status({launcher_}).code, kRunning);
}

// The last check before a removal asks again whether the marker is stale: a launcher that
// started while the removal waited for the writers' lock keeps its marker, and the refusal says
// so.
TEST_F(StatusEnvironment, ALauncherStartedDuringARemovalKeepsItsMarker) {
    LeaveStaleMarker();
    Process removal = StartCommand(
        {"/usr/bin/strace", "-f", "-qq", "-o", folder_ / "strace.log", "-e", "trace=flock", "-e",
         std::string("inject=flock:delay_enter=") + kRaceWindow + ":when=1", StatusBinary(),
         "--remove-stale", launcher_});
    // The removal holds the marker open for reading and writing only once it judged it stale.
    ASSERT_TRUE(WaitUntil([&] { return HeldOpen(Marker(), true); }));
    const std::string ready = folder_ / "ready";
    Process launcher = LaunchSleeper(ready);
    const StatusAnswer answer = Answer(removal);
    EXPECT_EQ(answer.code, kStale) << answer.line;
    EXPECT_EQ(answer.line,
              "not removed, the marker is no longer stale (a launcher of that path "
              "started meanwhile): " +
                  Marker() + "\n");
    EXPECT_TRUE(Exists(Marker()));
    EXPECT_EQ(Status({launcher_}).code, kRunning);
}

// The process that strace runs: the one a test signals.
pid_t TracedChild(pid_t tracer) {
    const std::string task =
        "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
    const std::string children = ReadFileBytes(task);
    return children.empty() ? 0 : std::stoi(children);
}

// A launcher that ends as it should while it is asked about: its marker was there when the
// question opened it, its lock gone when the question looked for it. Its marker is gone too,
// which the answer must see: not running, never stale (on which callers delete markers).
TEST_F(StatusEnvironment, ALauncherThatEndsWhileAskedAboutIsNotRunningNeverStale) {
    const std::string ready = folder_ / "ready";
    const std::string go = folder_ / "go";
    Process launcher = Launch(Probe({"ready", ready, "await", go}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
    // Stopped right after opening the marker, before it looks at the marker's locks.
    const std::string log = folder_ / "strace.log";
    Process status =
        StartCommand({"/usr/bin/strace", "-o", log, "-P", Marker(), "-e", "trace=%fstat", "-e",
                      "inject=%fstat:signal=SIGSTOP:when=1", StatusBinary(), launcher_});
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(log).find("stopped by SIGSTOP") != std::string::npos; },
        [&] { terminal_->Pump(); }));
    WriteFileBytes(go, "");
    ExpectCleanEnd(launcher);
    ASSERT_FALSE(Exists(Marker()));
    const pid_t asking = TracedChild(status.pid());
    ASSERT_GT(asking, 0);
    ::kill(asking, SIGCONT);
    const StatusAnswer answer = Answer(status);
    EXPECT_EQ(answer.code, kNotRunning) << answer.line;
    EXPECT_EQ(answer.line, "not running: no marker " + Marker() + "\n");
}

}  // namespace
}  // namespace marklaunch::native_tests
