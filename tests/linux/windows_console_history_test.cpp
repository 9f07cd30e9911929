// The Windows launcher's scroll as a terminal window keeps it: the x86-64 Windows build under Wine
// on a pseudo-terminal read by libvterm. Wine passes a line feed that a program writes through
// the console on to the terminal, whose top row then goes into its history, while cells moved
// inside the screen buffer reach the terminal as a repaint, and the row they push out is lost.
// Windows Terminal shows a console through the pseudo-console the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "emulation.h"
#include "process.h"
#include "terminal.h"
#include "test_support.h"

namespace marklaunch::native_tests {
namespace {

constexpr char kWine[] = "/usr/lib/wine/wine64";

std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// The rows as the terminal shows them and keeps them, from the first one that holds the text on.
std::vector<std::string> RowsFrom(const Terminal& terminal, const std::string& first) {
    std::vector<std::string> rows = terminal.History();
    for (int row = 0; row < terminal.rows(); ++row) {
        rows.push_back(terminal.Row(row));
    }
    const auto start = std::find(rows.begin(), rows.end(), first);
    return std::vector<std::string>(start, rows.end());
}

TEST(WindowsConsoleHistory, EveryRowOfTheLauncherReachesTheTerminalsHistoryInOrder) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << "watches the Windows launcher, which the native run does already";
    }
    if (!Exists(MARKLAUNCH_WINDOWS_LAUNCHER) || !Exists(kWine)) {
        GTEST_SKIP() << "needs " << MARKLAUNCH_WINDOWS_LAUNCHER << " (preset windows-x64) and "
                     << kWine;
    }
    TempFolder folder;
    // A path of more than two rows of 40 columns, so that the launcher's own text scrolls twice
    // from the bottom row, and once more for its line end.
    const std::string launcherFolder = folder / std::string(60, 'f');
    MakeFolder(launcherFolder);
    const std::string launcher = launcherFolder + "/marklaunch.exe";
    CopyFile(MARKLAUNCH_WINDOWS_LAUNCHER, launcher);
    const std::string marker = WindowsPath(launcher) + ".startingapp";
    ASSERT_GT(marker.size(), 80u);
    ASSERT_LT(marker.size(), 120u);

    // Six lines before the launcher starts: its text begins on the bottom row of the five.
    Terminal terminal(5, 40);
    const std::string lines = "echo one&echo two&echo three&echo four&echo five&echo six&";
    StartSpec start;
    start.arguments = {kWine, "cmd", "/c", lines + WindowsPath(launcher) + " cmd /c echo done"};
    start.folder = folder.path();
    start.terminal = &terminal;
    // Wine's home is the prefix's own, so that nothing of it is left outside the build folder.
    std::filesystem::create_directories(MARKLAUNCH_HISTORY_WINE_PREFIX "/home");
    start.environment = {"WINEPREFIX=" MARKLAUNCH_HISTORY_WINE_PREFIX,
                         "HOME=" MARKLAUNCH_HISTORY_WINE_PREFIX "/home", "WINEDEBUG=-all",
                         "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8"};
    Process wine = Process::Start(start);
    // The first run makes the Wine prefix, in the build folder (about 20 s; the test may take 120).
    const std::optional<int> status = wine.Wait(std::chrono::seconds(100));
    ASSERT_TRUE(status && WIFEXITED(*status)) << DescribeStatus(status);
    terminal.Pump();

    std::vector<std::string> expected = {"one", "two", "three", "four", "five", "six"};
    for (std::size_t at = 0; at < marker.size(); at += 40) {
        expected.push_back(marker.substr(at, 40));
    }
    expected.push_back("done");
    std::vector<std::string> rows = RowsFrom(terminal, "one");
    rows.resize(std::min(rows.size(), expected.size()));
    EXPECT_EQ(rows, expected) << "history and screen:\n"
                              << [&] {
                                     std::string all;
                                     for (const std::string& row : RowsFrom(terminal, "one")) {
                                         all += row + "\n";
                                     }
                                     return all;
                                 }();
}

}  // namespace
}  // namespace marklaunch::native_tests
