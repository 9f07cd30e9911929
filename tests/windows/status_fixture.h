// What the status program's end-to-end tests share: running marklaunch-status.exe with its
// standard output in a file, and a launcher whose application says when it runs.
#pragma once

#include <array>
#include <string>

#include "launcher_fixture.h"

namespace marklaunch {

inline constexpr DWORD kRunning = 0;
inline constexpr DWORD kStale = 1;
inline constexpr DWORD kNotRunning = 3;
inline constexpr DWORD kUnknown = 4;

// What marklaunch-status.exe answered: its exit code and its standard output.
struct StatusAnswer {
    DWORD code = 999;
    std::string output;
};

class StatusTest : public LauncherTest {
protected:
    ChildProcess StartStatus(const std::string& arguments) {
        output_ = folder_ / ("status-" + std::to_string(++runs_) + ".out");
        StartOptions options;
        options.stdoutFile = output_;
        return ChildProcess::Start(Quoted(testing_support::StatusExe()) + " " + arguments, options);
    }

    StatusAnswer Answer(ChildProcess& status) {
        StatusAnswer answer;
        answer.code = status.Wait().value_or(999);
        answer.output = ReadFileBytes(output_);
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
        EXPECT_TRUE(ApplicationSaysItRuns(launcher, state));
        return launcher;
    }

    // Waits until the launcher's application has written its state. When it does not, the
    // failure says what the launcher did meanwhile (still running, or its exit code) and what the
    // console shows: a launcher that never started its application tells itself apart from an
    // application that ended before it could say so.
    testing::AssertionResult ApplicationSaysItRuns(ChildProcess& launcher,
                                                   const std::string& state) {
        if (WaitUntil([&] { return StateWritten(state); })) {
            return testing::AssertionSuccess();
        }
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "the application did not write " << state << "; the launcher ";
        if (launcher.Running()) {
            failure << "still runs";
        } else {
            failure << "ended with exit code 0x" << std::hex << launcher.Wait(0).value_or(0)
                    << std::dec;
        }
        failure << "; the console shows:";
        for (SHORT row = 0; row < console_.Size().Y; ++row) {
            std::string text = console_.Row(row);
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty()) {
                failure << "\n  " << row << ": " << text;
            }
        }
        return failure;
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

    // --remove-stale of a running marker, asked by `asked`: refused, the marker untouched.
    void ExpectRemovalRefused(const std::string& asked) {
        const auto before = testing_support::StateOf(Marker());
        const StatusAnswer removal = Status("--remove-stale " + Quoted(asked));
        EXPECT_EQ(removal.code, kStale) << removal.output;
        EXPECT_EQ(removal.output.rfind("not removed, the marker is not stale: running:", 0), 0u)
            << removal.output;
        EXPECT_EQ(testing_support::StateOf(Marker()), before);
    }

private:
    int runs_ = 0;
    std::string output_;
};

}  // namespace marklaunch
