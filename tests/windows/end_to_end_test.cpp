// The real marklaunch.exe, copied into a fresh folder and started with an exact command line,
// seen from outside: the marker as the started application finds it, the console, the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch {
namespace {

class EndToEnd : public LauncherTest {};

using testing_support::FilesIn;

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
    // The clock ran on from the pinned start while Wine and the tests started, which a busy
    // machine may stretch to minutes; a time taken from another zone would be a quarter of an
    // hour off at the least.
    const int sinceStart = seconds(marker.substr(tail.size() + 15, 8)) - seconds(start.substr(11));
    EXPECT_GE(sinceStart, 0);
    EXPECT_LE(sinceStart, 600);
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
    // The marker's name is cut to 255 bytes, which leaves some of ".startingapp".
    for (std::size_t length : {250u, 253u}) {
        SCOPED_TRACE(length);
        const std::string folder =
            testing_support::MakeFolderOfLength(folder_ / std::to_string(length), length - 15);
        InstallLauncher(folder + "\\marklaunch.exe");
        ASSERT_EQ(exe_.size(), length);

        EXPECT_EQ(LaunchToEnd(Probe("exit 0")), 0u);
        EXPECT_EQ(console_.FindRow("Fout"), -1);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"marklaunch.exe"})
            << "only the launcher is left";
    }
}

TEST_F(EndToEnd, AMarkerNameCutInsideTheLaunchersOwnPathIsNotMade) {
    // With a path of 254 bytes or more, the cut leaves nothing of ".startingapp" but its dot, which
    // Windows drops, and names another file beside the launcher, or the launcher itself. (A path
    // of 260 bytes or more, which the system cuts to its buffer, cannot be started under Wine; its
    // text is at least as long as these.)
    struct Case {
        std::size_t length;
        const char* namedFile;  // what the cut marker name would name
    };
    const Case cases[] = {{254, "marklaunch.exe"},  // "marklaunch.exe." is read as "marklaunch.exe"
                          {255, "marklaunch.exe"}, {256, "marklaunch.ex"}, {257, "marklaunch.e"},
                          {258, "marklaunch"},  // "marklaunch." is read as "marklaunch"
                          {259, "marklaunch"}};
    const std::string started = folder_ / "started";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        console_.Clear();
        const std::string folder =
            testing_support::MakeFolderOfLength(folder_ / std::to_string(c.length), c.length - 15);
        InstallLauncher(folder + "\\marklaunch.exe");
        ASSERT_EQ(exe_.size(), c.length);
        const std::string named = folder + "\\" + c.namedFile;
        const FileState before = named == exe_
                                     ? testing_support::StateOf(exe_)
                                     : testing_support::WriteOldFile(named, "not a marker");

        ChildProcess launcher = Launch(Probe("state " + started));
        ExpectMessageAndKeyWait(launcher, kCreateFailed);

        EXPECT_EQ(testing_support::StateOf(named), before);
        EXPECT_FALSE(FileExists(started)) << "the application was not started";
        std::vector<std::string> expected = {"marklaunch.exe", c.namedFile};
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(FilesIn(folder), expected) << "no file was made or removed";
    }
}

TEST_F(EndToEnd, AHardLinkInTheMarkersPlaceIsRefusedAndItsTargetKept) {
    // Anyone who may create files in the launcher's folder can link the marker's name to a file
    // that only the one who starts the launcher may write. Only hard links can be tried here: Wine
    // shows a Unix symbolic link to a file as that file itself, even when it is opened with
    // FILE_FLAG_OPEN_REPARSE_POINT, and creates the missing target of a dangling one; Windows
    // opens a symbolic link or junction itself with that flag, and the launcher refuses it as a
    // reparse point.
    testing_support::MakeFolder(folder_ / "private");
    const std::string targets[] = {folder_ / "victim.txt", folder_ / "private\\secret.txt"};
    const std::string started = folder_ / "started";
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        console_.Clear();
        const FileState before = testing_support::WriteOldFile(target, "someone's own\r\nbytes");
        ASSERT_TRUE(::CreateHardLinkA(Marker().c_str(), target.c_str(), nullptr))
            << "error " << ::GetLastError();

        ChildProcess launcher = Launch(Probe("state " + started));
        ExpectMessageAndKeyWait(launcher, kCreateFailed);

        EXPECT_EQ(testing_support::StateOf(target), before);
        EXPECT_EQ(testing_support::LinkCount(Marker()), DWORD{2}) << "the link stays";
        EXPECT_FALSE(FileExists(started)) << "the application was not started";
        EXPECT_EQ(console_.FindRow(Marker()), -1) << "no marker path was shown";
        ASSERT_TRUE(::DeleteFileA(Marker().c_str()));
    }
}

TEST_F(EndToEnd, TheApplicationSearchesForDllsAsItAlwaysDid) {
    // The launcher keeps its own DLL search to System32; the application's search starts from its
    // own folder and takes in the current folder, as for any program started directly.
    testing_support::MakeFolder(folder_ / "app");
    testing_support::MakeFolder(folder_ / "work");
    const std::string app = folder_ / "app\\probe.exe";
    const std::string beside = folder_ / "app\\planted.dll";
    const std::string inWork = folder_ / "work\\inwork.dll";
    ASSERT_TRUE(::CopyFileA(ProbeExe().c_str(), app.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(testing_support::PlantedDll().c_str(), beside.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(testing_support::PlantedDll().c_str(), inWork.c_str(), FALSE));
    StartOptions fromWork;
    fromWork.currentFolder = folder_ / "work";

    const std::string besideSeen = folder_ / "beside";
    const std::string workSeen = folder_ / "work-seen";
    EXPECT_EQ(LaunchToEnd(
                  Quoted(app) + " load planted.dll " + besideSeen + " load inwork.dll " + workSeen,
                  fromWork),
              0u);
    EXPECT_EQ(ReadFileBytes(besideSeen), beside);
    EXPECT_EQ(ReadFileBytes(workSeen), inWork);
    EXPECT_EQ(console_.FindRow("Fout"), -1);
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
