// The launcher under faults and load: killed, started many times at once or in a row, and on a
// full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch {
namespace {

class FaultRuns : public LauncherTest {};

TEST_F(FaultRuns, AKilledLauncherLeavesItsMarkerForTheNextRunToReplace) {
    const std::string state = folder_ / "state";
    ChildProcess killed = Launch(Probe("state " + state + " sleep 60000"));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(state); }));
    const std::string left = ReadFileBytes(Marker());
    {
        platform::UniqueKernelHandle launcher(::OpenProcess(PROCESS_TERMINATE, FALSE, killed.id()));
        ASSERT_TRUE(::TerminateProcess(launcher.get(), 1));
    }
    ASSERT_TRUE(killed.Wait().has_value());
    // The application runs on by itself; end it too.
    const std::string report = ReadFileBytes(state);
    const DWORD applicationId = std::stoul(report.substr(report.find("pid=") + 4));
    platform::UniqueKernelHandle application(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, applicationId));
    ASSERT_TRUE(application);
    ::TerminateProcess(application.get(), 1);
    ::WaitForSingleObject(application.get(), testing_support::kTimeoutMs);

    EXPECT_EQ(ReadFileBytes(Marker()), left) << "nothing removed the marker";
    ExpectRunWithFreshMarker();
}

TEST_F(FaultRuns, LaunchersStartedTogetherAllEndAndLeaveNoMarker) {
    // They share one marker: the first to finish deletes it, and each one after that reports
    // the marker gone and waits for a key. A start that finds the marker held open by another
    // reports that instead. Keys are typed as long as messages are waiting for them.
    constexpr int kLaunchers = 5;
    std::vector<ChildProcess> launchers;
    for (int i = 0; i < kLaunchers; ++i) {
        launchers.push_back(Launch(Probe("sleep " + std::to_string(500 + 150 * i))));
    }
    auto messages = [&] {
        int count = 0;
        for (SHORT row = 0; row < console_.Size().Y; ++row) {
            const std::string text = console_.Row(row);
            count += text.rfind(kDeleteFailed, 0) == 0 || text.rfind(kCreateFailed, 0) == 0;
        }
        return count;
    };
    auto running = [&] {
        return std::count_if(launchers.begin(), launchers.end(),
                             [](const ChildProcess& launcher) { return launcher.Running(); });
    };
    int keys = 0;
    const bool allEnded = WaitUntil(
        [&] {
            if (keys < messages()) {
                console_.Type(testing_support::KeyStroke(' ', 0x39));
                ++keys;
            }
            return running() == 0;
        },
        60000);
    ASSERT_TRUE(allEnded) << running() << " still running";
    for (ChildProcess& launcher : launchers) {
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
    }
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_EQ(keys, messages()) << "every message waited for one key";
    EXPECT_LT(messages(), kLaunchers) << "the first to finish deleted the marker";
    EXPECT_GE(messages(), 1);
}

TEST_F(FaultRuns, HundredsOfLaunchesInARow) {
    constexpr int kLaunches = 300;
    constexpr int kBatch = 50;
    std::vector<DWORD> batchTimes;
    // Kept apart: a start that the test itself could not make (reported, and tried once more, by
    // ChildProcess::Start) says nothing about the launcher.
    int notStarted = 0;
    int launcherFailures = 0;
    for (int batch = 0; batch < kLaunches / kBatch; ++batch) {
        const DWORD start = ::GetTickCount();
        for (int i = 0; i < kBatch; ++i) {
            ChildProcess launcher = Launch(Probe("exit 3"));
            if (!launcher.started()) {
                ++notStarted;
                continue;
            }
            launcherFailures += launcher.Wait() != std::optional<DWORD>(0);
        }
        batchTimes.push_back(::GetTickCount() - start);
        console_.Clear();
    }
    EXPECT_EQ(launcherFailures, 0) << "every launch that started ends with exit code 0";
    if (notStarted > 0) {
        std::printf("launches in a row: the test could not start %d of %d\n", notStarted,
                    kLaunches);
    }
    EXPECT_FALSE(FileExists(Marker()));
    // Reported, not asserted: the time a launch takes should not grow from batch to batch.
    std::printf("launches in a row: ms per launch, by batch of %d:", kBatch);
    for (DWORD ms : batchTimes) {
        std::printf(" %.1f", static_cast<double>(ms) / kBatch);
    }
    std::printf("\n");
}

TEST_F(FaultRuns, AFullDiskStillStartsTheApplicationAndRemovesTheMarker) {
    // The folder is a tiny file system with one page left, made by the script that runs this
    // test: a command longer than that page does not fit into the marker.
    const char* fullFolder = std::getenv("MARKLAUNCH_FULL_FOLDER");
    if (fullFolder == nullptr) {
        GTEST_SKIP() << "needs a full file system (tests/support/run-on-full-disk.sh)";
    }
    exe_ = std::string(fullFolder) + "\\marklaunch.exe";
    ASSERT_TRUE(FileExists(exe_));
    const std::string seen = folder_ / "seen";
    const std::string tail = Probe("copy " + Marker() + " " + seen) + " " + std::string(6000, 'x');

    EXPECT_EQ(LaunchToEnd(tail), 0u);
    const std::string marker = ReadFileBytes(seen);
    EXPECT_EQ(marker.size(), 4096u) << "the application ran with what fitted into the marker";
    EXPECT_EQ(marker, tail.substr(0, marker.size()));
    EXPECT_FALSE(FileExists(Marker())) << "the incomplete marker was removed";
    EXPECT_EQ(console_.FindRow(Marker()), 0);
    EXPECT_EQ(console_.FindRow("Fout"), -1);
}

}  // namespace
}  // namespace marklaunch
