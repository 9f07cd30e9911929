// How a run ends, seen by the launcher's caller: the exit status, and the signals that end the
// application or the launcher (kill, a closed terminal, timeout, Ctrl+C in a shell loop). Whatever
// ends the launcher short of SIGKILL, the marker is gone once the application has ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emulation.h"
#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

std::vector<std::string> WithMarker(const std::vector<std::string>& steps,
                                    const std::string& marker) {
    std::vector<std::string> replaced;
    for (const std::string& step : steps) {
        replaced.push_back(step == "MARKER" ? marker : step);
    }
    return replaced;
}

// The exit status tells the caller how the application ended, or why none was started. (A program
// that cannot be started gives 127 or 126: see Unstartable.)
struct StatusCase {
    const char* name;
    std::vector<std::string> steps;  // the program's; MARKER stands for the marker
    std::function<void(LauncherTest&, StartSpec&)> prepare;
    const char* message;  // the error message whose key wait comes first, if any
    std::string status;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class ExitStatus : public LauncherTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatus, TellsHowTheRunEnded) {
    // Shown rather than written into a file, which the file size limit of one case forbids.
    std::vector<std::string> steps = {"print", "PROGRAM-RAN"};
    for (const std::string& step : WithMarker(GetParam().steps, Marker())) {
        steps.push_back(step);
    }
    StartSpec spec = Spec(Probe(steps));
    if (GetParam().prepare) {
        GetParam().prepare(*this, spec);
    }

    Process launcher = Process::Start(spec);
    if (GetParam().message) {
        ExpectMessageAndKeyWait(launcher, GetParam().message);
        terminal_->Type("x");
    }
    EXPECT_EQ(DescribeStatus(launcher.Wait()), GetParam().status) << terminal_->Screen();
    EXPECT_EQ(terminal_->FindRow("PROGRAM-RAN") >= 0, GetParam().message != kCreateFailed)
        << terminal_->Screen();
    if (GetParam().message != kCreateFailed) {
        EXPECT_FALSE(Exists(Marker()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ExitStatus,
    testing::Values(
        StatusCase{"ProgramEndsWith0", {"exit", "0"}, {}, nullptr, "exit 0"},
        StatusCase{"ProgramEndsWith3", {"exit", "3"}, {}, nullptr, "exit 3"},
        StatusCase{"ProgramEndsWith255", {"exit", "255"}, {}, nullptr, "exit 255"},
        // Ignored, SIGCHLD would have the system collect the program, and its status with it.
        StatusCase{"ProgramEndsWith3AndSigchldWasIgnored",
                   {"exit", "3"},
                   [](LauncherTest&, StartSpec& spec) { spec.ignored = {SIGCHLD}; },
                   nullptr,
                   "exit 3"},
        StatusCase{"ProgramKilledBySigkill", {"raise", "9"}, {}, nullptr, "exit 137"},
        // Sent to the program alone, not to the launcher: the launcher does not end by it.
        StatusCase{"ProgramKilledBySigterm", {"raise", "15"}, {}, nullptr, "exit 143"},
        // The program ended by Ctrl+C or Ctrl+\: the launcher ends by the same signal, as a shell
        // expects of a program whose own program was interrupted.
        StatusCase{"ProgramEndedBySigint", {"raise", "2"}, {}, nullptr, "signal 2"},
        StatusCase{"ProgramEndedBySigquit", {"raise", "3"}, {}, nullptr, "signal 3"},
        // A launcher that its caller started with interrupts ignored does not end by one.
        StatusCase{"ProgramEndedBySigintThatTheLauncherFoundIgnored",
                   {"raise", "2"},
                   [](LauncherTest&, StartSpec& spec) { spec.ignored = {SIGINT}; },
                   nullptr,
                   "exit 130"},
        StatusCase{"MarkerNotCreated",
                   {"exit", "6"},
                   [](LauncherTest& t, StartSpec&) { MakeFolder(t.Marker()); },
                   kCreateFailed,
                   "exit " + std::to_string(kCreateFailedStatus)},
        StatusCase{
            "MarkerNotDeleted", {"delete", "MARKER", "exit", "6"}, {}, kDeleteFailed, "exit 6"},
        // The marker is created but nothing can be written into it (no file may grow, and the
        // signal for that is ignored): the program runs all the same, and its status counts.
        StatusCase{"MarkerNotWritten",
                   {"exit", "6"},
                   [](LauncherTest&, StartSpec& spec) {
                       spec.fileSizeLimit = 0;
                       spec.ignored = {SIGXFSZ};
                   },
                   nullptr,
                   "exit 6"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

class Ending : public LauncherTest {
public:
    // The argument vector that starts the launcher on the command, for a program that starts it in
    // turn (through the emulator where the launcher is built for another processor).
    std::vector<std::string> LauncherCommand(const std::vector<std::string>& command) const {
        std::vector<std::string> arguments = {launcher_};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const ProgramStart start = StartOnThisMachine(launcher_, arguments, folder_.path());
        std::vector<std::string> full = {start.file};
        full.insert(full.end(), start.arguments.begin() + 1, start.arguments.end());
        return full;
    }

    StartSpec Around(const std::vector<std::string>& wrapper,
                     const std::vector<std::string>& command) const {
        StartSpec spec = Spec({});
        spec.arguments = wrapper;
        for (const std::string& argument : LauncherCommand(command)) {
            spec.arguments.push_back(argument);
        }
        return spec;
    }
};

// The parent of a process, from /proc.
pid_t ParentOf(pid_t process) {
    const std::string status = ReadFileBytes("/proc/" + std::to_string(process) + "/status");
    const std::size_t field = status.find("\nPPid:");
    return field == std::string::npos ? -1 : std::stoi(status.substr(field + 6));
}

// SIGTERM or SIGHUP sent to the launcher while the program runs: the program gets each once, from
// the launcher, and the launcher deletes the marker once it has ended. A program that exits by
// itself gives the launcher its own exit status; one that dies by a signal makes the launcher end
// by the first signal it passed on. One that the launcher found ignored (nohup) stays ignored and
// does not reach the program. Without a terminal (cron, sh -c from a service) a hangup sent with
// kill is passed on like any other.
struct Sent {
    int signal;
    bool reaches;  // the program, through the launcher
};

struct KillCase {
    const char* name;
    std::vector<int> ignored;  // at the launcher's start
    bool terminal;             // the launcher has one
    bool underAShell;          // started by sh -c, which waits for it: not a session's leader
    std::vector<Sent> sent;    // to the launcher, each once the one before has reached the program
    std::string ending;        // the program's last step once they came: "exit 3" or "raise 9"
    std::string caught;        // by the program
    std::string status;        // the launcher's
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

class KilledWhileTheProgramRuns : public Ending, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledWhileTheProgramRuns, PassesTheSignalOnAndEndsAsTheProgramEnded) {
    const std::string ready = folder_ / "ready";
    std::vector<std::string> steps = {"catch", "ready", ready};
    std::vector<std::string> counted;
    for (const Sent& sent : GetParam().sent) {
        if (sent.reaches) {
            counted.push_back(folder_ / ("counted" + std::to_string(counted.size() + 1)));
            steps.insert(steps.end(), {"count", std::to_string(counted.size()), counted.back()});
        }
    }
    const std::size_t blank = GetParam().ending.find(' ');
    steps.push_back(GetParam().ending.substr(0, blank));
    steps.push_back(GetParam().ending.substr(blank + 1));
    StartSpec spec = GetParam().underAShell
                         ? Around({"/bin/sh", "-c", "\"$@\"; exit $?", "sh"}, Probe(steps))
                         : Spec(Probe(steps));
    spec.ignored = GetParam().ignored;
    if (!GetParam().terminal) {
        spec.terminal = nullptr;
    }
    Process started = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    const pid_t launcher = ParentOf(std::stoi(ReadFileBytes(ready)));

    std::size_t reached = 0;
    for (const Sent& sent : GetParam().sent) {
        ::kill(launcher, sent.signal);
        if (sent.reaches) {
            ASSERT_TRUE(WaitUntil([&] { return Exists(counted[reached]); }))
                << ::sigabbrev_np(sent.signal) << " did not reach the program";
            ++reached;
        }
    }
    EXPECT_EQ(DescribeStatus(started.Wait()), GetParam().status);
    EXPECT_EQ(counted.empty() ? "" : ReadFileBytes(counted.back()), GetParam().caught);
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_EQ(terminal_->bells(), GetParam().terminal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    , KilledWhileTheProgramRuns,
    testing::Values(
        KillCase{"Sigterm", {}, true, false, {{SIGTERM, true}}, "exit 3", "TERM<parent", "exit 3"},
        KillCase{"Sighup", {}, true, false, {{SIGHUP, true}}, "exit 3", "HUP<parent", "exit 3"},
        KillCase{"SighupIgnoredAtStart",
                 {SIGHUP},
                 true,
                 false,
                 {{SIGHUP, false}, {SIGTERM, true}},
                 "exit 3",
                 "TERM<parent",
                 "exit 3"},
        KillCase{"SigtermAndTheProgramDies",
                 {},
                 true,
                 false,
                 {{SIGTERM, true}},
                 "raise 9",
                 "TERM<parent",
                 "signal 15"},
        // The first signal counts, not the last.
        KillCase{"SigtermThenSighupAndTheProgramDies",
                 {},
                 true,
                 false,
                 {{SIGTERM, true}, {SIGHUP, true}},
                 "raise 9",
                 "TERM<parent HUP<parent",
                 "signal 15"},
        KillCase{"SighupWithoutATerminal",
                 {},
                 false,
                 true,
                 {{SIGHUP, true}},
                 "raise 9",
                 "HUP<parent",
                 "exit 129"},  // sh's status for a command ended by signal 1
        KillCase{"SighupWithoutATerminalAndTheProgramExits",
                 {},
                 false,
                 true,
                 {{SIGHUP, true}},
                 "exit 3",
                 "HUP<parent",
                 "exit 3"}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// A program that does not catch the signal dies by it, and the launcher ends by it too.
class UncaughtSignal : public LauncherTest {};

TEST_F(UncaughtSignal, ThatKillsTheProgramEndsTheLauncherByIt) {
    const std::string ready = folder_ / "ready";
    Process launcher = Launch(Probe({"ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    launcher.Signal(SIGTERM);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "signal 15");
    EXPECT_FALSE(Exists(Marker()));
}

// The window of a terminal whose program is the launcher closes: the kernel tells the launcher
// alone, which passes the hangup on to the program. The program answers it and exits by itself:
// its status is the launcher's.
TEST_F(Ending, ClosedTerminalOfTheLauncherReachesTheProgramOnce) {
    Terminal closing(24, 80);
    const std::string ready = folder_ / "ready";
    const std::string caught = folder_ / "caught";
    StartSpec spec = Spec(Probe({"catch", "ready", ready, "caught", caught, "300", "exit", "0"}));
    spec.terminal = &closing;
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));

    closing.Hangup();
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 0");
    EXPECT_EQ(ReadFileBytes(caught), "HUP<parent");
    EXPECT_FALSE(Exists(Marker()));
}

// The window of a terminal whose shell started the launcher closes. The kernel tells the shell,
// which ends; an interactive one first passes the hangup on to its jobs' process groups. When the
// shell has ended, the kernel sends the hangup to the foreground process group. Each of these
// reaches the program itself, in the launcher's group, and the launcher does not add one of its
// own. (Two hangups pending at once merge into one, so a launcher that passed one on shows here
// only when the program took the first before the second came, which its running wait makes
// nearly always the case.)
struct ShellCase {
    const char* name;
    std::vector<std::string> shell;  // started on the terminal
    bool typed;                      // the launcher's command typed at it, else its arguments
};

void PrintTo(const ShellCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedTerminalOfAShell : public Ending, public testing::WithParamInterface<ShellCase> {};

// The words of a command line, each quoted for a shell.
std::string ShellLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += "'";
        for (const char c : word) {
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += "' ";
    }
    return line;
}

TEST_P(ClosedTerminalOfAShell, ReachesTheProgramWithoutTheLaunchersHelp) {
    Terminal closing(24, 80);
    const std::string ready = folder_ / "ready";
    const std::string caught = folder_ / "caught";
    const std::vector<std::string> command =
        Probe({"catch", "ready", ready, "caught", caught, "300", "exit", "0"});
    StartSpec spec = GetParam().typed ? Spec({}) : Around(GetParam().shell, command);
    if (GetParam().typed) {
        spec.arguments = GetParam().shell;
        spec.environment.push_back("HISTFILE=" + folder_ / "history");
    }
    spec.terminal = &closing;
    Process shell = Process::Start(spec);
    if (GetParam().typed) {
        closing.Type(ShellLine(LauncherCommand(command)) + "\r");
    }
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); })) << closing.Screen();

    closing.Hangup();
    EXPECT_EQ(DescribeStatus(shell.Wait()), "signal 1");
    ASSERT_TRUE(WaitUntil([&] { return Exists(caught); }));
    const std::string seen = ReadFileBytes(caught);
    EXPECT_TRUE(seen == "HUP" || seen == "HUP HUP") << seen;
    EXPECT_TRUE(WaitUntil([&] { return !Exists(Marker()); }));
}

INSTANTIATE_TEST_SUITE_P(
    , ClosedTerminalOfAShell,
    testing::Values(ShellCase{"NonInteractive", {"/bin/sh", "-c", "\"$@\"; exit $?", "sh"}, false},
                    ShellCase{"Interactive", {"/bin/bash", "--norc", "--noprofile", "-i"}, true}),
    [](const testing::TestParamInfo<ShellCase>& info) { return info.param.name; });

// SIGTERM that comes while the marker is being written: the launcher starts nothing, deletes the
// marker and ends by the signal. The marker is a pipe here, and the command longer than the pipe
// holds, so that the launcher stays in its write until the test reads.
TEST_F(Ending, SigtermBeforeTheStartStartsNothing) {
    ASSERT_EQ(::mkfifo(Marker().c_str(), 0644), 0);
    Fd reader(::open(Marker().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string ready = folder_ / "ready";
    std::vector<std::string> command = Probe({"ready", ready, "sleep", "60000", "print"});
    for (char fill = 'a'; fill < 'e'; ++fill) {
        command.push_back(std::string(60000, fill));
    }
    ASSERT_GT(WindowsCommandLine(command).size(),
              static_cast<std::size_t>(::fcntl(reader.get(), F_GETPIPE_SZ)));
    Process launcher = Launch(command);
    ASSERT_TRUE(WaitUntil([&] {
        int queued = 0;
        return ::ioctl(reader.get(), FIONREAD, &queued) == 0 && queued > 0;
    })) << "the launcher does not write the marker";

    launcher.Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return !launcher.Running(); },
                          [&] {
                              char chunk[65536];
                              [[maybe_unused]] const ssize_t got =
                                  ::read(reader.get(), chunk, sizeof chunk);
                          }));
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "signal 15");
    EXPECT_FALSE(Exists(ready)) << "the program was started";
    EXPECT_FALSE(Exists(Marker()));
}

// timeout sends SIGTERM to the launcher when its time is up: the program ends, the marker goes,
// and timeout reports the time-out. (3 s: time enough for the program to start first, under
// emulation and on a loaded machine too.)
TEST_F(Ending, TimeoutAroundTheLauncherLeavesNoMarker) {
    const std::string ready = folder_ / "ready";
    Process timeout = Process::Start(
        Around({"/usr/bin/timeout", "3"}, Probe({"ready", ready, "sleep", "60000"})));
    EXPECT_EQ(DescribeStatus(timeout.Wait()), "exit 124");
    EXPECT_TRUE(Exists(ready));
    EXPECT_FALSE(Exists(Marker()));
}

// One Ctrl+C stops a shell loop that runs the launcher, as it stops one that runs the program.
TEST_F(Ending, OneCtrlCStopsAShellLoop) {
    const std::string ready = folder_ / "ready";
    Process shell =
        Process::Start(Around({"/bin/bash", "-c", "for i in 1 2 3; do \"$@\"; done", "bash"},
                              Probe({"ready", ready, "sleep", "60000"})));
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    ASSERT_EQ(::unlink(ready.c_str()), 0);

    terminal_->Type("\x03");
    EXPECT_EQ(DescribeStatus(shell.Wait()), "signal 2");
    EXPECT_FALSE(Exists(ready)) << "the loop went on";
    EXPECT_FALSE(Exists(Marker()));
}

// Whether the process is blocked in a write to its standard output (x86-64's write is system call
// 1; the emulator makes the same call for the program it runs).
bool WritingToStandardOutput(pid_t process) {
    const std::string call = ReadFileBytes("/proc/" + std::to_string(process) + "/syscall");
    return call.rfind("1 0x1 ", 0) == 0;
}

// An ending signal that comes between the marker's creation and the start: here while the
// launcher's line with the marker's path is held by the terminal (Ctrl+S), as a user's Ctrl+C in
// that moment comes. Nothing is started, the marker is deleted and the launcher ends by the signal.
struct EarlyCase {
    const char* name;
    std::function<void(Terminal&, Process&)> deliver;
    std::string status;
};

void PrintTo(const EarlyCase& c, std::ostream* out) {
    *out << c.name;
}

class BeforeTheStart : public LauncherTest, public testing::WithParamInterface<EarlyCase> {};

TEST_P(BeforeTheStart, StartsNothingDeletesTheMarkerAndEndsByTheSignal) {
    const std::string ready = folder_ / "ready";
    terminal_->Type("\x13");  // Ctrl+S: the terminal takes no more output
    // Once it has taken the key: a write that would have to wait is refused. (A NUL that goes
    // through before shows as nothing.)
    Fd device(
        ::open(terminal_->DeviceName().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(WaitUntil([&] { return ::write(device.get(), "", 1) < 0 && errno == EAGAIN; }))
        << "the terminal does not stop its output";
    Process launcher = Launch(Probe({"ready", ready, "sleep", "60000"}));
    ASSERT_TRUE(WaitUntil([&] { return WritingToStandardOutput(launcher.pid()); }))
        << "the launcher does not wait to write its path";
    ASSERT_TRUE(Exists(Marker()));

    GetParam().deliver(*terminal_, launcher);
    terminal_->Type("\x11");  // Ctrl+Q, in case the signal did not start the output again
    EXPECT_EQ(DescribeStatus(launcher.Wait()), GetParam().status);
    EXPECT_FALSE(Exists(ready)) << "the program was started";
    EXPECT_FALSE(Exists(Marker()));
}

INSTANTIATE_TEST_SUITE_P(
    , BeforeTheStart,
    testing::Values(
        EarlyCase{"CtrlC", [](Terminal& t, Process&) { t.Type("\x03"); }, "signal 2"},
        EarlyCase{"CtrlBackslash", [](Terminal& t, Process&) { t.Type("\x1c"); }, "signal 3"},
        EarlyCase{"Sighup", [](Terminal&, Process& p) { p.Signal(SIGHUP); }, "signal 1"}),
    [](const testing::TestParamInfo<EarlyCase>& info) { return info.param.name; });

// An ending signal that comes after the program has ended and before the marker is deleted: the
// launcher deletes it and then ends by the signal. The moment is made long by strace, which holds
// the launcher a few seconds after the system call that collects the program (wait4) returns.
TEST_F(Ending, CtrlCAfterTheProgramEndedStillDeletesTheMarker) {
    if (LauncherRunsUnderEmulator()) {
        GTEST_SKIP() << "strace would hold the emulator's own calls, not the launcher's";
    }
    const std::string ready = folder_ / "ready";
    const std::string go = folder_ / "go";
    StartSpec spec = Around({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=wait4",
                             "-e", std::string("inject=wait4:delay_exit=") + kRaceWindow},
                            Probe({"ready", ready, "await", go}));
    Process traced = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    const pid_t program = std::stoi(ReadFileBytes(ready));
    const pid_t launcher = ParentOf(program);

    WriteFileBytes(go, "");
    ASSERT_TRUE(WaitUntil([&] { return ::kill(program, 0) != 0; })) << "not collected";
    ASSERT_TRUE(Exists(Marker())) << "deleted before the signal came: the moment was missed";
    ::kill(launcher, SIGINT);
    EXPECT_EQ(DescribeStatus(traced.Wait()), "signal 2");
    EXPECT_FALSE(Exists(Marker()));
}

// A background job on a terminal set to stop background output (stty tostop), with both output
// streams in a file, so that the launcher's console is the controlling terminal: the terminal never
// stops the launcher, neither at its lines nor at a key wait (a background job gets no key).
struct BackgroundCase {
    const char* name;
    bool markerTaken;  // a folder in the marker's place: the create message and its key wait
    std::string status;
};

void PrintTo(const BackgroundCase& c, std::ostream* out) {
    *out << c.name;
}

class InTheBackground : public Ending, public testing::WithParamInterface<BackgroundCase> {};

TEST_P(InTheBackground, TheTerminalNeverStopsTheLauncher) {
    const std::string ready = folder_ / "ready";
    if (GetParam().markerTaken) {
        MakeFolder(Marker());
    }
    StartSpec spec =
        Around({"/bin/bash", "-c",
                "stty tostop; set -m; \"$@\" >\"$OUT\" 2>&1 & wait $!; s=$?; stty -tostop; exit $s",
                "bash"},
               Probe({"ready", ready}));
    spec.environment.push_back("OUT=" + folder_ / "out");
    Process shell = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(shell.Wait()), GetParam().status) << "stopped?";
    EXPECT_EQ(Exists(ready), !GetParam().markerTaken);
    if (!GetParam().markerTaken) {
        EXPECT_FALSE(Exists(Marker()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , InTheBackground,
    testing::Values(BackgroundCase{"RunsTheProgram", false, "exit 0"},
                    BackgroundCase{"CreateMessageWithoutAKeyWait", true, "exit 125"}),
    [](const testing::TestParamInfo<BackgroundCase>& info) { return info.param.name; });

// Standard error on a pipe whose reader is gone: the launcher's own report of a program that cannot
// be started fails, and the run goes on: the marker is deleted and the status is the shells'.
TEST_F(Ending, AReportIntoAClosedPipeEndsNothing) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesFailedStarts;
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Fd reader(ends[0]);
    Fd writer(ends[1]);
    reader.Reset();
    StartSpec spec = Spec({"no-such-program-of-marklaunch"});
    spec.error = writer.get();
    Process launcher = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 127");
    EXPECT_FALSE(Exists(Marker()));
}

// A service manager's stop, in the launcher's own process group as a service runs. By default
// (systemd's KillMode=control-group) SIGTERM goes to every process of the service: the program
// hears it from the manager and once more from the launcher (once, should the two come so close
// that the system merges them). With KillMode=mixed only the launcher gets it, and the program
// hears it once, from the launcher. Either way the program ends as it chooses, its status is the
// launcher's and the marker is gone. (What marklaunch(1) says under SIGNALS.)
struct StopCase {
    const char* name;
    bool wholeGroup;
    std::vector<std::string> heard;  // any of these
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceStop : public LauncherTest, public testing::WithParamInterface<StopCase> {};

TEST_P(ServiceStop, TheProgramHearsWhatTheManualPageSays) {
    const std::string ready = folder_ / "ready";
    const std::string caught = folder_ / "caught";
    StartSpec spec = Spec(Probe({"catch", "ready", ready, "caught", caught, "500", "exit", "0"}));
    spec.terminal = nullptr;
    Process launcher = Process::Start(spec);
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }));
    ASSERT_EQ(::getpgid(launcher.pid()), launcher.pid()) << "a process group of its own";

    ::kill(GetParam().wholeGroup ? -launcher.pid() : launcher.pid(), SIGTERM);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 0");
    const std::string heard = ReadFileBytes(caught);
    EXPECT_NE(std::find(GetParam().heard.begin(), GetParam().heard.end(), heard),
              GetParam().heard.end())
        << heard;
    EXPECT_FALSE(Exists(Marker()));
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceStop,
    testing::Values(StopCase{"KillModeControlGroup", true, {"TERM TERM<parent", "TERM"}},
                    StopCase{"KillModeMixed", false, {"TERM<parent"}}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace marklaunch::native_tests
