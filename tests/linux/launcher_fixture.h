// What the tests of the whole launcher share: a copy of the real marklaunch in a fresh folder,
// started on a fresh pseudo-terminal as a shell would start it, and watched on that screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "terminal.h"
#include "test_support.h"

namespace marklaunch::native_tests {

inline constexpr char kCreateFailed[] = "Fout bij aanmaken MarkerFile bestand";
inline constexpr char kDeleteFailed[] = "Fout bij verwijderen MarkerFile bestand";
// The launcher's exit status when the marker could not be created and nothing was started.
inline constexpr int kCreateFailedStatus = 125;

// The line below a message that names the marker and the system's reason.
inline std::string CreateReasonLine(const std::string& marker, const std::string& reason) {
    return "marklaunch: cannot create the marker " + marker + ": " + reason;
}
inline std::string DeleteReasonLine(const std::string& marker, const std::string& reason) {
    return "marklaunch: cannot delete the marker " + marker + ": " + reason;
}

// Public, so that the tables of cases can prepare and check through it.
class LauncherTest : public testing::Test {
public:
    void SetUp() override {
        UseTerminal(24, 80);
        launcher_ = Install("marklaunch");
    }

    // Whatever happened, the terminal is left with the settings it had before.
    void TearDown() override {
        EXPECT_EQ(Describe(terminal_->Settings()), Describe(found_)) << "the terminal was changed";
    }

    void UseTerminal(int rows, int columns) {
        terminal_ = std::make_unique<Terminal>(rows, columns);
        found_ = terminal_->Settings();
    }

    std::string Install(const std::string& name) {
        const std::string path = folder_ / name;
        CopyFile(MarklaunchBinary(), path);
        return path;
    }

    std::string Marker() const { return launcher_ + ".startingapp"; }

    static std::vector<std::string> Probe(const std::vector<std::string>& steps) {
        std::vector<std::string> command = {ProbeBinary()};
        command.insert(command.end(), steps.begin(), steps.end());
        return command;
    }

    // marklaunch COMMAND..., from the test folder, on the terminal, in a UTF-8 locale, with the
    // terminal type of a terminal that takes colours (whatever the test run was started with).
    StartSpec Spec(const std::vector<std::string>& command) const {
        StartSpec spec;
        spec.arguments = {launcher_};
        spec.arguments.insert(spec.arguments.end(), command.begin(), command.end());
        spec.folder = folder_.path();
        spec.terminal = terminal_.get();
        spec.environment = {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "NO_COLOR"};
        return spec;
    }

    Process Launch(const std::vector<std::string>& command) {
        return Process::Start(Spec(command));
    }

    static void ExpectCleanEnd(Process& launcher) {
        EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 0");
    }

    static void ExpectCreateFailedEnd(Process& launcher) {
        EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(kCreateFailedStatus));
    }

    // The launcher shows the message in light grey on black, has beeped once more and waits for
    // a key without ending by itself.
    void ExpectMessageAndKeyWait(Process& launcher, const std::string& message,
                                 int earlierBells = 0) {
        ASSERT_TRUE(terminal_->WaitForText(message)) << terminal_->Screen();
        const int row = terminal_->FindRow(message);
        const int column = static_cast<int>(terminal_->Row(row).find(message));
        for (int i = 0; i < static_cast<int>(message.size()); ++i) {
            EXPECT_TRUE(terminal_->LightGreyOnBlack(row, column + i)) << "column " << column + i;
        }
        // The bell may follow the message a moment later on a busy machine; a second one would
        // come at once.
        EXPECT_TRUE(WaitUntil([&] { return terminal_->bells() > earlierBells; },
                              [&] { terminal_->Pump(); }))
            << "no bell";
        WaitUntil([] { return false; }, [&] { terminal_->Pump(); }, 300ms);
        EXPECT_TRUE(launcher.Running()) << "it waits for a key";
        EXPECT_EQ(terminal_->bells(), earlierBells + 1);
    }

    // The key wait has the terminal deliver key by key: it runs now.
    bool WaitForKeyByKeyInput() const {
        return WaitUntil([&] { return !(terminal_->Settings().c_lflag & ICANON); });
    }

    TempFolder folder_;
    std::unique_ptr<Terminal> terminal_;
    termios found_{};
    std::string launcher_;
};

}  // namespace marklaunch::native_tests
