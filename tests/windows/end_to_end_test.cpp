// The real marklaunch.exe, copied into a fresh folder and started with an exact command line,
// seen from outside: the marker as the started application finds it, the console, the exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch {
namespace {

class EndToEnd : public LauncherTest {};

TEST_F(EndToEnd, WritesTheMarkerRunsTheCommandAndRemovesTheMarker) {
    const std::string seen = folder_ / "seen";
    const std::string cmdline = folder_ / "cmdline";
    const std::string tail =
        Probe("copy " + Marker() + " " + seen + " cmdline " + cmdline) + " \"x y\"\t\xE9\x80";

    const ClockTexts before = LocalClock();
    EXPECT_EQ(LaunchToEnd(tail), 0u);
    const ClockTexts after = LocalClock();

    ExpectMarkerContent(ReadFileBytes(seen), tail, before, after);
    EXPECT_EQ(ReadFileBytes(cmdline), tail) << "the application gets the command unchanged";
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_EQ(console_.Row(0).substr(0, Marker().size() + 1), Marker() + " ");
    EXPECT_EQ(console_.FindRow("Fout"), -1);
    const COORD cursor = console_.Cursor();
    EXPECT_EQ(cursor.Y, 1) << "the next output starts on the next row";
}

TEST_F(EndToEnd, RecordsTheStartOnAPinnedClock) {
    // The run that pins the clock starts Wine on a faked clock (libfaketime) and names its start
    // here as YYYY-MM-DD HH:MM:SS, on a day whose day of the month is not its day of the week.
    const char* pinned = std::getenv("MARKLAUNCH_PINNED_CLOCK");
    if (pinned == nullptr) {
        GTEST_SKIP() << "needs a pinned clock (tests/support/run-on-console.sh --clock)";
    }
    const std::string start = pinned;
    ASSERT_EQ(start.size(), 19u) << start;
    const std::string date =
        start.substr(5, 2) + "-" + start.substr(8, 2) + "-" + start.substr(0, 4);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    ASSERT_EQ(LocalClock().date, date) << "the clock of this process is not the pinned one";
    ASSERT_NE(now.wDay, now.wDayOfWeek) << "the day of the month must differ from the weekday";

    const std::string seen = folder_ / "seen";
    const std::string tail = Probe("copy " + Marker() + " " + seen);
    const ClockTexts before = LocalClock();
    EXPECT_EQ(LaunchToEnd(tail), 0u);
    const std::string marker = ReadFileBytes(seen);
    ExpectMarkerContent(marker, tail, before, LocalClock());
    ASSERT_EQ(marker.size(), tail.size() + 25);
    EXPECT_EQ(marker.substr(tail.size() + 2, 10), date);
    auto seconds = [](const std::string& time) {
        return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
               std::stoi(time.substr(6, 2));
    };
    // The clock ran on from the pinned start while Wine and the tests started.
    const int sinceStart = seconds(marker.substr(tail.size() + 15, 8)) - seconds(start.substr(11));
    EXPECT_GE(sinceStart, 0);
    EXPECT_LE(sinceStart, 30);
}

TEST_F(EndToEnd, EndsWithExitCode0WhateverTheApplicationDoes) {
    const std::string tails[] = {Probe("exit 7"), Quoted(folder_ / "missing.exe"), ""};
    for (const std::string& tail : tails) {
        console_.Clear();
        EXPECT_EQ(LaunchToEnd(tail), 0u) << tail;
        EXPECT_FALSE(FileExists(Marker())) << tail;
        EXPECT_EQ(console_.FindRow(Marker()), 0) << tail;
        EXPECT_EQ(console_.FindRow("Fout"), -1) << tail;
    }
}

TEST_F(EndToEnd, WithoutACommandTheMarkerBeginsWithAnEmptyLine) {
    // A hidden marker is written but passed over by the deletion, so it can be read afterwards.
    WriteFileBytes(Marker(), "");
    ASSERT_TRUE(::SetFileAttributesA(Marker().c_str(), FILE_ATTRIBUTE_HIDDEN));
    const ClockTexts before = LocalClock();
    EXPECT_EQ(LaunchToEnd(""), 0u);
    const ClockTexts after = LocalClock();

    ExpectMarkerContent(ReadFileBytes(Marker()), "", before, after);
    EXPECT_TRUE(testing_support::FileAttributes(Marker()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(console_.FindRow("Fout"), -1) << "a hidden marker ends like a deleted one";
}

TEST_F(EndToEnd, AMarkerLeftBehindIsRewrittenAndRemoved) {
    WriteFileBytes(Marker(), std::string(400, 'o') + "\r\n01-01-2020 = 00:00:00\r\n");
    ExpectRunWithFreshMarker();
}

TEST_F(EndToEnd, ALongCommandIsRecordedAndStartedWhole) {
    for (std::size_t length : {300u, 5000u}) {
        const std::string seen = folder_ / "seen";
        const std::string cmdline = folder_ / "cmdline";
        std::string tail = Probe("copy " + Marker() + " " + seen + " cmdline " + cmdline) + " ";
        tail += std::string(length - tail.size(), 'L');
        EXPECT_EQ(LaunchToEnd(tail), 0u);
        EXPECT_EQ(ReadFileBytes(cmdline), tail);
        EXPECT_EQ(ReadFileBytes(seen).substr(0, tail.size() + 2), tail + "\r\n");
    }
}

TEST_F(EndToEnd, TheMarkerStaysUntilTheApplicationsLastThreadHasEnded) {
    // The application's first thread ends at once; another one copies the marker a second later.
    const std::string seen = folder_ / "seen";
    const std::string tail = Probe("main-ends-first 1000 copy " + Marker() + " " + seen);
    const ClockTexts before = LocalClock();
    EXPECT_EQ(LaunchToEnd(tail), 0u);
    ExpectMarkerContent(ReadFileBytes(seen), tail, before, LocalClock());
    EXPECT_FALSE(FileExists(Marker()));
}

TEST_F(EndToEnd, AMarkerThatCannotBeCreatedStopsTheRunAfterAKey) {
    const std::string started = folder_ / "started";
    const std::string tail = Probe("state " + started);

    testing_support::MakeFolder(Marker());  // a folder of the marker's name
    ChildProcess launcher = Launch(tail);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    ::RemoveDirectoryA(Marker().c_str());

    console_.Clear();
    WriteFileBytes(Marker(), "held");
    {
        // Held open by another process, without sharing.
        platform::UniqueFile holder(
            ::CreateFileA(Marker().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        ChildProcess held = Launch(tail);
        ExpectMessageAndKeyWait(held, kCreateFailed);
    }
    EXPECT_EQ(ReadFileBytes(Marker()), "held");

    // Standard input from a file with keys in it: the key still comes from the console.
    console_.Clear();
    testing_support::MakeFolder(Marker() + ".dir");
    ::DeleteFileA(Marker().c_str());
    ASSERT_TRUE(::MoveFileA((Marker() + ".dir").c_str(), Marker().c_str()));
    StartOptions fromFile;
    fromFile.stdinFile = folder_ / "keys.txt";
    WriteFileBytes(*fromFile.stdinFile, "yes\r\n");
    ChildProcess redirected = Launch(tail, fromFile);
    ExpectMessageAndKeyWait(redirected, kCreateFailed);

    EXPECT_FALSE(FileExists(started)) << "the application was not started";
    EXPECT_EQ(console_.FindRow(Marker()), -1) << "no marker path was shown";
}

TEST_F(EndToEnd, AReadOnlyMarkerCannotBeCreated) {
    WriteFileBytes(Marker(), "kept");
    ASSERT_TRUE(::SetFileAttributesA(Marker().c_str(), FILE_ATTRIBUTE_READONLY));
    if (platform::UniqueFile probe(
            ::CreateFileA(Marker().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        probe) {
        GTEST_SKIP() << "Wine runs as root here and writes read-only files; the unprivileged "
                        "run covers this";
    }
    const std::string started = folder_ / "started";
    ChildProcess launcher = Launch(Probe("state " + started));
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    EXPECT_FALSE(FileExists(started));
    EXPECT_EQ(ReadFileBytes(Marker()), "kept");
}

TEST_F(EndToEnd, AMarkerRemovedWhileTheApplicationRunsIsReportedAfterIt) {
    ChildProcess launcher = Launch(Probe("delete " + Marker()));
    ExpectMessageAndKeyWait(launcher, kDeleteFailed);
    const SHORT path = console_.FindRow(Marker());
    EXPECT_GE(path, 0);
    EXPECT_EQ(console_.FindRow(kDeleteFailed), path + 1);
}

TEST_F(EndToEnd, AMarkerPathOfMoreThan255BytesIsStillRemoved) {
    std::string deep = folder_.path();
    while (deep.size() < 190) {
        deep += "\\" + std::string(40, 'd');
        testing_support::MakeFolder(deep);
    }
    std::string name = "\\marklaunch";
    name += std::string(250 - deep.size() - name.size() - 4, 'x') + ".exe";
    InstallLauncher(deep + name);
    ASSERT_EQ(exe_.size(), 250u);

    EXPECT_EQ(LaunchToEnd(Probe("exit 0")), 0u);
    EXPECT_EQ(console_.FindRow("Fout"), -1);
    std::vector<std::string> left;
    WIN32_FIND_DATAA match{};
    platform::UniqueFind search(::FindFirstFileA((deep + "\\*").c_str(), &match));
    do {
        if (!(match.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            left.push_back(match.cFileName);
        }
    } while (search && ::FindNextFileA(search.get(), &match));
    EXPECT_EQ(left, std::vector<std::string>{name.substr(1)}) << "only the launcher is left";
}

TEST_F(EndToEnd, LeavesTheConsoleModesItSet) {
    ::SetConsoleMode(console_.output(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_EQ(LaunchToEnd(Probe("exit 0")), 0u);
    EXPECT_EQ(console_.OutputMode(), DWORD{3});
    EXPECT_EQ(console_.InputMode(), DWORD{0});
}

TEST_F(EndToEnd, WithStandardOutputRedirectedTheLineStillReachesTheConsole) {
    StartOptions options;
    options.stdoutFile = folder_ / "stdout.txt";
    EXPECT_EQ(LaunchToEnd(Probe("exit 0"), options), 0u);
    EXPECT_EQ(console_.FindRow(Marker()), 0);
    EXPECT_EQ(ReadFileBytes(*options.stdoutFile), "");
}

TEST_F(EndToEnd, WithoutAConsoleItRunsOnAndNeverWaitsForAKey) {
    StartOptions detached;
    detached.detached = true;
    const std::string started = folder_ / "started";
    EXPECT_EQ(LaunchToEnd(Probe("state " + started), detached), 0u);
    EXPECT_TRUE(FileExists(started));
    EXPECT_FALSE(FileExists(Marker()));

    testing_support::MakeFolder(Marker());
    EXPECT_EQ(LaunchToEnd(Probe("exit 0"), detached), 0u) << "the error ending does not hang";
    EXPECT_EQ(console_.FindRow("Fout"), -1);
    EXPECT_EQ(console_.FindRow(Marker()), -1);
}

}  // namespace
}  // namespace marklaunch
