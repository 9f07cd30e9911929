// The launcher where a real Windows console and desktop ask more of it than the marker: its COM
// apartment keeps answering while it waits, Ctrl+C belongs to the application, the marker has one
// name however the launcher was started, and the path shows the ANSI code page's characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "platform/control_handler.h"

namespace marklaunch {
namespace {

using testing_support::LiteralFolder;
using testing_support::OutputCodePage;
using testing_support::ShortPath;
using testing_support::Wide;

class EndToEndWithWindows : public LauncherTest {};

// The hidden window of the COM apartment on the launcher's thread, or none (yet).
HWND ApartmentWindow(DWORD processId) {
    HWND window = nullptr;
    while ((window = ::FindWindowExA(HWND_MESSAGE, window, "OleMainThreadWndClass", nullptr)) !=
           nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == processId) {
            return window;
        }
    }
    return nullptr;
}

// What a program that broadcasts a message finds: the window's thread handles it within a
// second, or the sender gives up (error 1460) and, with a plain SendMessage, would hang on.
bool AnswersWithinASecond(HWND window) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

TEST_F(EndToEndWithWindows, TheApartmentAnswersWhileTheLauncherWaits) {
    // Under Wine the apartment's window is message-only, so no broadcast reaches it; a message
    // sent to it directly shows whether the thread handles its messages while it waits.
    const std::string started = folder_ / "started";
    struct WaitCase {
        const char* what;
        bool markerBlocked;  // a folder of the marker's name: the message, then the key wait
        std::string tail;
    };
    const std::vector<WaitCase> cases = {
        {"while the application runs", false, Probe("state " + started + " sleep 4000")},
        {"during the key wait", true, Probe("state " + started)},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        ::DeleteFileA(started.c_str());
        if (c.markerBlocked) {
            testing_support::MakeFolder(Marker());
        }
        ChildProcess launcher = Launch(c.tail);
        ASSERT_TRUE(WaitUntil([&] {
            return c.markerBlocked ? console_.FindRow(kCreateFailed) >= 0 : FileExists(started);
        })) << "the launcher did not reach its wait";
        HWND window = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (window = ApartmentWindow(launcher.id())) != nullptr; }))
            << "no apartment window of the launcher";

        EXPECT_TRUE(AnswersWithinASecond(window)) << "error " << ::GetLastError();
        // A posted message waits in the queue until it is taken out: one left there would wake
        // the wait at once every time, and the launcher would never wait again.
        EXPECT_TRUE(::PostMessageA(window, WM_NULL, 0, 0)) << "error " << ::GetLastError();
        EXPECT_TRUE(launcher.Running()) << "it still waits";

        if (c.markerBlocked) {
            console_.Type(KeyStroke(' ', 0x39));
        }
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
        ::RemoveDirectoryA(Marker().c_str());
    }
}

TEST_F(EndToEndWithWindows, AUxthemeDllPlantedBesideItNeverLoads) {
    // Under Wine, user32 loads uxtheme.dll by its bare name once COM makes the apartment's
    // window. The tests run Wine with uxtheme=n,b, as Windows loads it (not a known DLL there):
    // a uxtheme.dll beside the exe is taken unless the launcher restricted its DLL search before
    // CoInitialize.
    const std::string planted = folder_ / "uxtheme.dll";
    ASSERT_TRUE(::CopyFileA(testing_support::PlantedDll().c_str(), planted.c_str(), FALSE));
    const std::string loaded = planted + ".loaded";

    // The planted DLL records its loading: a program beside it that loads it by name.
    const std::string probe = folder_ / "probe.exe";
    ASSERT_TRUE(::CopyFileA(testing_support::ProbeExe().c_str(), probe.c_str(), FALSE));
    ChildProcess unhardened =
        ChildProcess::Start(Quoted(probe) + " load uxtheme.dll " + Quoted(folder_ / "found"));
    ASSERT_EQ(unhardened.Wait(), std::optional<DWORD>(0));
    ASSERT_TRUE(FileExists(loaded))
        << "the planted DLL was not loaded (" << ReadFileBytes(folder_ / "found")
        << "): Wine must run with WINEDLLOVERRIDES holding uxtheme=n,b";
    ASSERT_TRUE(::DeleteFileA(loaded.c_str()));

    const std::string seen = folder_ / "seen";
    EXPECT_EQ(LaunchToEnd(Probe("copy " + Marker() + " " + seen)), 0u);
    EXPECT_TRUE(FileExists(seen)) << "the application ran";
    EXPECT_FALSE(FileExists(loaded)) << "the planted uxtheme.dll loaded into "
                                     << (FileExists(loaded) ? ReadFileBytes(loaded) : "");
}

BOOL WINAPI TestProgramSurvivesControlC(DWORD event) {
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

TEST_F(EndToEndWithWindows, CtrlCWhileTheApplicationRunsIsLeftToIt) {
    // The event reaches every process on the console: the test program too, which keeps it off
    // with a routine of its own (an ignore flag would be handed on to the launcher it starts).
    const platform::ScopedControlHandler testProgramSurvives(TestProgramSurvivesControlC);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const DWORD inputMode = console_.InputMode();

    // The application turns processed input on and gets a Ctrl+C, handles it, and copies the
    // marker half a second later: a launcher ended by the event would have left the marker
    // behind, and Wine ends it with exit code 0 as well.
    const std::string handled = folder_ / "handled";
    const std::string seen = folder_ / "seen";
    const std::string tail =
        Probe("ctrl-c " + handled + " sleep 500 copy " + Marker() + " " + seen);
    const DWORD code = LaunchToEnd(tail);
    ::SetConsoleMode(input, inputMode);

    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadFileBytes(handled), "handled")
        << "the application's own handler got the event: it was not started with an ignore flag";
    EXPECT_TRUE(FileExists(seen)) << "the marker was there until the application ended";
    EXPECT_FALSE(FileExists(Marker())) << "the launcher lived on and deleted it";
    EXPECT_EQ(console_.FindRow("Fout"), -1);
}

TEST_F(EndToEndWithWindows, TheMarkerHasTheLongNameHoweverTheLauncherIsStarted) {
    const std::string folder = folder_ / "long folder name";
    testing_support::MakeFolder(folder);
    InstallLauncher(folder + "\\marklaunch long name.exe");
    std::string shortPath(MAX_PATH + 1, '\0');
    shortPath.resize(::GetShortPathNameA(exe_.c_str(), shortPath.data(), MAX_PATH + 1));
    ASSERT_FALSE(shortPath.empty()) << "error " << ::GetLastError();
    ASSERT_NE(shortPath, exe_) << "the system made no short name";
    ASSERT_EQ(shortPath.find(' '), std::string::npos) << shortPath;

    // Wine hands a launcher started by a plain short path its long path, and one started by
    // "\\?\" and its short path the short form; Windows keeps the form of every start.
    struct StartCase {
        const char* what;
        std::string program;
    };
    const std::vector<StartCase> cases = {
        {"its long path", exe_},
        {"its 8.3 short path", shortPath},
        {"\\\\?\\ and its long path", "\\\\?\\" + exe_},
        {"\\\\?\\ and its short path", "\\\\?\\" + shortPath},
    };
    // The name a reader forms from the folder's listing.
    const std::string marker = folder + "\\marklaunch long name.exe.startingapp";
    ASSERT_EQ(marker, Marker());
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        const std::string seen = folder_ / "seen";
        ::DeleteFileA(seen.c_str());
        ChildProcess launcher = ChildProcess::Start(Quoted(c.program) + " " +
                                                    Probe("copy " + Quoted(marker) + " " + seen));
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
        EXPECT_TRUE(FileExists(seen)) << "the application ran with the long-named marker";
        EXPECT_EQ(console_.FindRow(marker), 0) << "row 0: " << console_.Row(0);
        EXPECT_EQ(testing_support::FilesIn(folder),
                  std::vector<std::string>{"marklaunch long name.exe"})
            << "no marker of another name is left";
    }
}

// A launcher named like a device, started by the "\\?\" form of its path: Wine tells it that path
// without the prefix, by which its marker's name would be the console or nothing. The marker is a
// real file beside the exe while the application runs, by the "\\?\" form of its path, and none
// of its text (the command, the date and time) reaches the console.
TEST_F(EndToEndWithWindows, ADeviceNamedLauncherKeepsARealMarkerBesideItself) {
    for (const std::string name : {"con.exe", "nul.exe", "Aux.exe", "com1.exe", "LPT9.exe"}) {
        SCOPED_TRACE(name);
        console_.Clear();
        // Only the "\\?\" form names such a file: the plain one names the device.
        InstallLauncher("\\\\?\\" + folder_.path() + "\\" + name);
        const std::string marker = exe_ + ".startingapp";
        const std::string seen = folder_ / "seen";
        ::DeleteFileA(seen.c_str());
        const std::string tail = Probe("copy " + Quoted(marker) + " " + seen);
        EXPECT_EQ(LaunchToEnd(tail), 0u);

        EXPECT_EQ(ReadFileBytes(seen).substr(0, tail.size() + 2), tail + "\r\n")
            << "no marker with the command beside the exe while the application ran";
        EXPECT_EQ(console_.FindRow(marker), 0) << "row 0: " << console_.Row(0);
        EXPECT_EQ(console_.FindRow("copy "), -1) << "the marker's command went to the console";
        EXPECT_EQ(console_.FindRow(" = "), -1) << "the marker's date went to the console";
        EXPECT_EQ(console_.FindRow("Fout"), -1) << "row 1: " << console_.Row(1);
        std::vector<std::string> left = {name, "marklaunch.exe", "seen"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(testing_support::FilesIn(folder_.path()), left) << "the marker is gone";
        ::DeleteFileA(exe_.c_str());
    }
}

TEST_F(EndToEndWithWindows, AFolderWithoutAnAnsiNameKeepsTheMarkerBesideTheExe) {
    // "Ωmega" has no bytes in code page 1252, where an ANSI program can name it only by its short
    // name: started so (Wine hands on a short path behind "\\?\" as it is), the launcher must not
    // expand it to the best-fit "Omega", a folder of its own beside it.
    ASSERT_EQ(::GetACP(), 1252u) << "the folder's name must be outside the ANSI code page";
    const LiteralFolder omega(Wide(folder_.path()) + L"\\\u03A9mega");
    const std::string bestFit = folder_ / "Omega";
    testing_support::MakeFolder(bestFit);
    const std::wstring exe = omega.path() + L"\\marklaunch.exe";
    ASSERT_TRUE(::CopyFileW(Wide(testing_support::MarklaunchExe()).c_str(), exe.c_str(), FALSE))
        << "error " << ::GetLastError();
    const std::string shortExe = ShortPath(exe.substr(4));
    ASSERT_EQ(shortExe.find('?'), std::string::npos) << shortExe;
    // The path as the system reports it, the one way to name that folder in bytes.
    const std::string marker = shortExe + ".startingapp";

    const std::string seen = folder_ / "seen";
    const std::string misplaced = folder_ / "misplaced";
    const std::string tail =
        Probe("copy " + Quoted(marker) + " " + seen + " copy " +
              Quoted(bestFit + "\\marklaunch.exe.startingapp") + " " + misplaced);
    ChildProcess launcher = ChildProcess::Start(Quoted("\\\\?\\" + shortExe) + " " + tail);
    EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));

    EXPECT_TRUE(FileExists(seen)) << "no marker beside the exe while the application ran";
    EXPECT_FALSE(FileExists(misplaced)) << "a marker in the best-fit folder";
    // Behind "\\?\" on Windows, plain under Wine, which takes the prefix off.
    EXPECT_EQ(console_.FindRow(marker), 0) << "row 0: " << console_.Row(0);
    EXPECT_EQ(testing_support::FilesIn(bestFit), std::vector<std::string>{});
    EXPECT_EQ(testing_support::FilesIn(shortExe.substr(0, shortExe.rfind('\\'))),
              std::vector<std::string>{"marklaunch.exe"})
        << "the marker is gone";
}

TEST_F(EndToEndWithWindows,
       AFolderWithoutAnAnsiNameStartedByItsLongPathKeepsTheMarkerBesideTheExe) {
    // Started by its wide long path (a shortcut, Explorer, a wide program), the launcher is told
    // that path in bytes by the best-fit conversion, "Omega", a folder of its own beside it: its
    // marker must still go beside the exe, under the only name in bytes that the folder has, its
    // short one.
    ASSERT_EQ(::GetACP(), 1252u) << "the folder's name must be outside the ANSI code page";
    const LiteralFolder omega(Wide(folder_.path()) + L"\\\u03A9mega");
    const std::string bestFit = folder_ / "Omega";
    testing_support::MakeFolder(bestFit);
    const std::wstring exe = omega.path() + L"\\marklaunch.exe";
    ASSERT_TRUE(::CopyFileW(Wide(testing_support::MarklaunchExe()).c_str(), exe.c_str(), FALSE))
        << "error " << ::GetLastError();
    const std::string marker = ShortPath(exe.substr(4)) + ".startingapp";

    const std::string seen = folder_ / "seen";
    const std::string misplaced = folder_ / "misplaced";
    const std::string tail =
        Probe("copy " + Quoted(marker) + " " + seen + " copy " +
              Quoted(bestFit + "\\marklaunch.exe.startingapp") + " " + misplaced);
    testing_support::StartOptions byLongPath;
    byLongPath.program = exe.substr(4);
    ChildProcess launcher = ChildProcess::Start(tail, byLongPath);
    EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));

    EXPECT_TRUE(FileExists(seen)) << "no marker beside the exe while the application ran";
    EXPECT_FALSE(FileExists(misplaced)) << "a marker in the best-fit folder";
    EXPECT_EQ(console_.FindRow(marker), 0) << "row 0: " << console_.Row(0);
    EXPECT_EQ(testing_support::FilesIn(bestFit), std::vector<std::string>{});
}

// The path's bytes in code page 1252 as the characters a reader sees. Only the two letters
// beyond ASCII that the test's folder name has.
std::wstring InCodePage1252(const std::string& bytes) {
    std::wstring characters;
    for (const char byte : bytes) {
        const unsigned char value = static_cast<unsigned char>(byte);
        EXPECT_TRUE(value < 0x80 || value == 0xE9 || value == 0xEB) << int{value};
        characters += static_cast<wchar_t>(value);
    }
    return characters;
}

TEST_F(EndToEndWithWindows, ThePathShowsTheAnsiCodePagesCharactersOnAnOemConsole) {
    // As on a Western European Windows: ANSI code page 1252, the console's output code page 850.
    ASSERT_EQ(::GetACP(), 1252u) << "the expectations below are in code page 1252";
    const std::string folder = folder_ / "Financi\xEBle caf\xE9";
    testing_support::MakeFolder(folder);
    InstallLauncher(folder + "\\marklaunch.exe");
    const OutputCodePage output(850);

    // The path starts so far right that its é is the last cell of the first row.
    const std::wstring expected = InCodePage1252(Marker());
    const std::size_t split = Marker().find('\xE9') + 1;
    const SHORT width = console_.Size().X;
    ASSERT_LT(split, static_cast<std::size_t>(width));
    const SHORT start = static_cast<SHORT>(width - split);
    console_.SetCursor(start, 0);
    EXPECT_EQ(LaunchToEnd(Probe("exit 0")), 0u);

    EXPECT_EQ(console_.WideRow(0).substr(start), expected.substr(0, split));
    EXPECT_EQ(console_.WideRow(1).substr(0, expected.size() - split), expected.substr(split));
    EXPECT_EQ(console_.WideRow(1)[expected.size() - split], L' ');
    EXPECT_EQ(console_.Cursor().Y, 2) << "the line end follows the path's second row";
}

}  // namespace
}  // namespace marklaunch
