#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "services/files/error_state.h"
#include "services/process/run_and_wait.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::Console;
using testing_support::FileExists;
using testing_support::ProbeExe;
using testing_support::Quoted;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

constexpr std::uint16_t kShowAndWait = 0x8001;

class RunAndWaitTest : public testing::Test {
protected:
    void SetUp() override { ClearError(); }
    void TearDown() override { ClearError(); }

    std::string Probe(const std::string& steps) const { return Quoted(ProbeExe()) + " " + steps; }

    TempFolder folder_;
};

TEST_F(RunAndWaitTest, TheChildGetsExactlyTheCommandLineGiven) {
    const std::string out = folder_ / "cmdline";
    const std::string head = Probe("cmdline " + out);
    const std::string tails[] = {
        "",
        "  \"quoted arg\"  x\t\ty  ",
        " caf\xE9 \x80\xA0\xFF \"\\\"\" end",
        " " + std::string(300 - head.size() - 1, 'a'),  // 300 bytes in all
        " " + std::string(5000, 'b') + " last",
    };
    for (const std::string& tail : tails) {
        ::DeleteFileA(out.c_str());
        const std::uint32_t id = RunAndWait(head + tail, kShowAndWait);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(ErrorNumber(), 0);
        EXPECT_EQ(ReadFileBytes(out), head + tail) << "command of " << (head + tail).size();
    }
}

TEST_F(RunAndWaitTest, TheChildSharesEnvironmentFolderAndReturnsItsProcessId) {
    const std::string out = folder_ / "state";
    ASSERT_TRUE(::SetEnvironmentVariableA("MARKLAUNCH_PROBE", "inherited value"));
    std::uint32_t id = 0;
    {
        testing_support::InFolder inside(folder_.path());
        ASSERT_TRUE(inside.entered());
        id = RunAndWait(Probe("state " + out), kShowAndWait);
    }
    ::SetEnvironmentVariableA("MARKLAUNCH_PROBE", nullptr);

    const std::string state = ReadFileBytes(out);
    EXPECT_NE(state.find("folder=" + folder_.path() + "\n"), std::string::npos) << state;
    EXPECT_NE(state.find("variable=inherited value\n"), std::string::npos) << state;
    EXPECT_NE(state.find("pid=" + std::to_string(id) + "\n"), std::string::npos) << state;
}

TEST_F(RunAndWaitTest, HoldsErrorMode8001WhileTheChildIsCreatedAndWaitedFor) {
    // Wine does not hand a child its creator's error mode, so what is checked is the launcher's
    // own mode while the child runs, read from a second thread once the child has said that it
    // runs: the child inherits that mode on Windows. The child then waits until the mode is read.
    const UINT before = ::SetErrorMode(0);
    const std::string started = folder_ / "started";
    const testing_support::NamedEvent read;
    std::atomic<bool> done{false};
    std::atomic<UINT> seen{0};
    std::thread watcher([&] {
        if (testing_support::WaitUntil([&] { return FileExists(started); })) {
            const UINT mode = ::SetErrorMode(0);
            ::SetErrorMode(mode);
            seen = mode;
            done = true;
        }
        read.Set();
    });
    RunAndWait(Probe("state " + started + " wait-event " + read.name()), kShowAndWait);
    watcher.join();
    EXPECT_TRUE(done) << "the child never said that it runs";
    EXPECT_EQ(seen.load(), UINT{0x8001});
    EXPECT_EQ(::SetErrorMode(before), UINT{0}) << "the mode before is back after the wait";
}

TEST_F(RunAndWaitTest, AConsoleChildWritesIntoTheSameConsole) {
    Console console;
    console.Clear();
    RunAndWait(Probe("print \"hello from the child\""), kShowAndWait);
    EXPECT_GE(console.FindRow("hello from the child"), 0);
}

TEST_F(RunAndWaitTest, TheWaitEndsWithTheChildWhileItsOwnChildRunsOn) {
    // The grandchild runs until the test lets it end, after the wait: a wait that followed it
    // would last until the grandchild gives up (a minute) and find it ended.
    const std::string idFile = folder_ / "grandchild";
    const testing_support::NamedEvent release;
    const DWORD start = ::GetTickCount();
    RunAndWait(Probe("spawn-waiter " + release.name() + " " + idFile + " sleep 500"), kShowAndWait);
    const DWORD waited = ::GetTickCount() - start;
    EXPECT_GE(waited, 400u) << "the wait lasted as long as the child";

    const DWORD grandchildId = std::stoul(ReadFileBytes(idFile));
    platform::UniqueKernelHandle grandchild(
        ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchildId));
    ASSERT_TRUE(grandchild);
    EXPECT_EQ(::WaitForSingleObject(grandchild.get(), 0), DWORD{WAIT_TIMEOUT})
        << "the wait did not follow the grandchild";
    release.Set();
    EXPECT_EQ(::WaitForSingleObject(grandchild.get(), testing_support::kTimeoutMs),
              DWORD{WAIT_OBJECT_0});
}

TEST_F(RunAndWaitTest, WaitsForTheProcessNotForItsFirstThread) {
    // The child's first thread ends at once while a second one works on for a second.
    const std::string out = folder_ / "state";
    const DWORD start = ::GetTickCount();
    EXPECT_NE(RunAndWait(Probe("main-ends-first 1000 state " + out), kShowAndWait), 0u);
    EXPECT_GE(::GetTickCount() - start, 900u);
    EXPECT_TRUE(FileExists(out)) << "the wait ended before the second thread was done";
}

TEST_F(RunAndWaitTest, TheChildInheritsTheInheritableHandles) {
    // Wine hands the standard handles on even without inheritance, so a pipe of the test's own
    // shows it: the child gets the value of its inheritable write end on the command line.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    platform::UniqueKernelHandle reader(readEnd);
    platform::UniqueKernelHandle writer(writeEnd);
    ASSERT_TRUE(::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0));
    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(writer.get()));

    RunAndWait(Probe("write-handle " + value + " inherited"), kShowAndWait);
    // With the child ended, this was the last write end: the reading below ends.
    writer.reset();
    std::string arrived;
    char buffer[64];
    DWORD got = 0;
    while (::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        arrived.append(buffer, got);
    }
    EXPECT_EQ(arrived, "inherited");
}

TEST_F(RunAndWaitTest, WithoutTheWaitFlagItReturnsWhileTheChildRuns) {
    // The child writes its state only once the test lets it go on, after the return.
    const std::string out = folder_ / "state";
    const testing_support::NamedEvent go;
    const std::uint32_t id = RunAndWait(Probe("wait-event " + go.name() + " state " + out), 0x0001);
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(FileExists(out));
    platform::UniqueKernelHandle child(::OpenProcess(SYNCHRONIZE, FALSE, id));
    ASSERT_TRUE(child);
    EXPECT_EQ(::WaitForSingleObject(child.get(), 0), DWORD{WAIT_TIMEOUT}) << "the child runs";
    go.Set();
    EXPECT_EQ(::WaitForSingleObject(child.get(), testing_support::kTimeoutMs),
              DWORD{WAIT_OBJECT_0});
    EXPECT_TRUE(FileExists(out));
}

TEST_F(RunAndWaitTest, ARefusedStartReturnsAtOnceWithTheSystemError) {
    const std::string commands[] = {"", Quoted(folder_ / "missing.exe") + " /x",
                                    "no-such-program-anywhere.exe"};
    for (const std::string& command : commands) {
        ClearError();
        EXPECT_EQ(RunAndWait(command, kShowAndWait), 0u) << command;
        EXPECT_EQ(ErrorNumber(), 53) << command;
    }
}

TEST_F(RunAndWaitTest, ACommandBeyondWhatTheSystemAcceptsIsARefusedStart) {
    const std::string command = Probe("exit 0 " + std::string(40000, 'x'));
    EXPECT_EQ(RunAndWait(command, kShowAndWait), 0u);
    EXPECT_NE(ErrorNumber(), 0);
}

}  // namespace
}  // namespace marklaunch
