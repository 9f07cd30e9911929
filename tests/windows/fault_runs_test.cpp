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
    // reports that instead. Their lines may overwrite one another, as each writes at the cursor
    // it read, so what is counted is the keys they take, not the lines on the screen: one key
    // press stays waiting in the console input while any of them runs. Presses alone, so that
    // every event a launcher removes is a key that ends its wait.
    // Their applications wait until every launcher is past its start, however slowly a busy
    // machine starts them, and then end one after another.
    constexpr int kLaunchers = 5;
    const testing_support::NamedEvent go;
    std::vector<ChildProcess> launchers;
    std::vector<std::string> states;
    for (int i = 0; i < kLaunchers; ++i) {
        states.push_back(folder_ / ("state" + std::to_string(i)));
        launchers.push_back(Launch(Probe("state " + states.back() + " wait-event " + go.name() +
                                         " sleep " + std::to_string(150 * i))));
    }
    auto running = [&] {
        return std::count_if(launchers.begin(), launchers.end(),
                             [](const ChildProcess& launcher) { return launcher.Running(); });
    };
    int typed = 0;
    auto keepAKeyWaiting = [&] {
        if (console_.PendingInput().empty()) {
            console_.Type({testing_support::KeyEvent(true, ' ', 0x39)});
            ++typed;
        }
    };
    // Each has started its application, or has found the marker held, said so and taken a key.
    const bool allPastTheirStart = WaitUntil(
        [&] {
            keepAKeyWaiting();
            for (int i = 0; i < kLaunchers; ++i) {
                if (launchers[i].Running() && !FileExists(states[i])) {
                    return false;
                }
            }
            return true;
        },
        60000);
    go.Set();
    ASSERT_TRUE(allPastTheirStart);
    const bool allEnded = WaitUntil(
        [&] {
            keepAKeyWaiting();
            return running() == 0;
        },
        60000);
    ASSERT_TRUE(allEnded) << running() << " still running";
    for (ChildProcess& launcher : launchers) {
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
    }
    EXPECT_FALSE(FileExists(Marker()));
    const int taken = typed - static_cast<int>(console_.PendingInput().size());
    EXPECT_LT(taken, kLaunchers) << "the first to finish deleted the marker and took no key";
    EXPECT_GE(taken, 1) << "the others reported and each waited for a key";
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
