// What the tests of the whole launcher share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "test_support.h"

namespace marklaunch {

using testing_support::ChildProcess;
using testing_support::Console;
using testing_support::FileExists;
using testing_support::FileState;
using testing_support::KeyStroke;
using testing_support::ProbeExe;
using testing_support::Quoted;
using testing_support::ReadFileBytes;
using testing_support::StartOptions;
using testing_support::TempFolder;
using testing_support::WaitUntil;
using testing_support::WriteFileBytes;

inline constexpr char kCreateFailed[] = "Fout bij aanmaken MarkerFile bestand";
inline constexpr char kDeleteFailed[] = "Fout bij verwijderen MarkerFile bestand";

// A reading of the local clock as the marker's texts, formatted here on the test's own terms:
// a fault in the launcher's formatting must not be repeated by the expectation.
struct ClockTexts {
    std::string date;  // MM-DD-YYYY
    std::string time;  // HH:MM:SS
};

inline ClockTexts LocalClock() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02u-%02u-%04u", now.wMonth, now.wDay, now.wYear);
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    return {date, time};
}

// A copy of marklaunch.exe in a fresh folder, started with exact command lines and watched on
// the shared console.
class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        console_.Clear();
        console_.FlushInput();
        InstallLauncher(folder_ / "marklaunch.exe");
    }
    void TearDown() override { console_.FlushInput(); }

    void InstallLauncher(const std::string& path) {
        exe_ = path;
        ASSERT_TRUE(::CopyFileA(testing_support::MarklaunchExe().c_str(), exe_.c_str(), FALSE))
            << "error " << ::GetLastError() << " for " << exe_;
    }

    std::string Marker() const { return exe_ + ".startingapp"; }
    std::string Probe(const std::string& steps) const { return Quoted(ProbeExe()) + " " + steps; }

    ChildProcess Launch(const std::string& tail, const StartOptions& options = {}) {
        return ChildProcess::Start(Quoted(exe_) + (tail.empty() ? "" : " " + tail), options);
    }

    // Runs the launcher to its end; the exit code, or a failure when it hangs.
    DWORD LaunchToEnd(const std::string& tail, const StartOptions& options = {}) {
        std::optional<DWORD> code = Launch(tail, options).Wait();
        EXPECT_TRUE(code.has_value()) << "the launcher did not end";
        return code.value_or(999);
    }

    // Expects the launcher to show the message and wait for a key, then types one.
    void ExpectMessageAndKeyWait(ChildProcess& launcher, const char* message) {
        ASSERT_TRUE(WaitUntil([&] { return console_.FindRow(message) >= 0; }))
            << "no message; row 0: " << console_.Row(0);
        const SHORT row = console_.FindRow(message);
        EXPECT_EQ(console_.Row(row).substr(0, std::string(message).size() + 1),
                  std::string(message) + " ");
        EXPECT_EQ(console_.RowAttributes(row)[0], WORD{0x07});
        ::Sleep(300);
        EXPECT_TRUE(launcher.Running()) << "it waits for a key";
        console_.Type(KeyStroke(' ', 0x39));
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
    }

    // The marker holds the command and the start's local date and time, each line ended by CR LF.
    // The clock is read by the test right before and right after the run.
    void ExpectMarkerContent(const std::string& seen, const std::string& tail,
                             const ClockTexts& before, const ClockTexts& after) {
        ASSERT_EQ(seen.size(), tail.size() + 25) << seen;
        EXPECT_EQ(seen.substr(0, tail.size() + 2), tail + "\r\n");
        const std::string date = seen.substr(tail.size() + 2, 10);
        const std::string time = seen.substr(tail.size() + 15, 8);
        EXPECT_TRUE(date == before.date || date == after.date)
            << date << " is neither " << before.date << " nor " << after.date;
        EXPECT_EQ(seen.substr(tail.size() + 12, 3), " = ");
        if (before.date == after.date) {
            // Fixed-width texts of the same day compare as the times they show.
            EXPECT_GE(time, before.time);
            EXPECT_LE(time, after.time);
        }
        EXPECT_EQ(seen.substr(seen.size() - 2), "\r\n");
    }

    // Runs the launcher with a command that copies the marker as it finds it: the copy must hold
    // this run's content, and the marker must be gone afterwards.
    void ExpectRunWithFreshMarker() {
        const std::string seen = folder_ / "seen";
        const std::string tail = Probe("copy " + Marker() + " " + seen);
        const ClockTexts before = LocalClock();
        EXPECT_EQ(LaunchToEnd(tail), 0u);
        ExpectMarkerContent(ReadFileBytes(seen), tail, before, LocalClock());
        EXPECT_FALSE(FileExists(Marker()));
    }

    TempFolder folder_;
    Console console_;
    std::string exe_;
};

}  // namespace marklaunch
