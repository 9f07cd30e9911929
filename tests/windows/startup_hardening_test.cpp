// The launcher's first step, seen on its effect: where a process finds a DLL that it names without
// a path, before and after that step. The probe takes the step with the launcher's own code, in a
// process of its own, since the step cannot be undone in the process that takes it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::ChildProcess;
using testing_support::PlantedDll;
using testing_support::ProbeExe;
using testing_support::Quoted;
using testing_support::ReadFileBytes;
using testing_support::StartOptions;
using testing_support::TempFolder;

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    ::GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

// A DLL beside the program and one in its current folder, as a user who may create files there
// would plant them; the program's current folder is not its own.
class StartupHardening : public testing::Test {
protected:
    void SetUp() override {
        testing_support::MakeFolder(folder_ / "app");
        testing_support::MakeFolder(folder_ / "work");
        Copy(ProbeExe(), app("probe.exe"));
        Copy(PlantedDll(), app("planted.dll"));
        Copy(PlantedDll(), work("inwork.dll"));
    }

    static void Copy(const std::string& from, const std::string& to) {
        ASSERT_TRUE(::CopyFileA(from.c_str(), to.c_str(), FALSE))
            << "error " << ::GetLastError() << " for " << to;
    }

    std::string app(const std::string& name) const { return folder_ / ("app\\" + name); }
    std::string work(const std::string& name) const { return folder_ / ("work\\" + name); }

    // Runs the probe's steps from the work folder.
    void RunProbe(const std::string& steps) {
        StartOptions options;
        options.currentFolder = folder_ / "work";
        ChildProcess probe = ChildProcess::Start(Quoted(app("probe.exe")) + " " + steps, options);
        ASSERT_EQ(probe.Wait(), std::optional<DWORD>(0)) << steps;
    }

    std::string Seen(const std::string& name) const { return Lower(ReadFileBytes(folder_ / name)); }

    TempFolder folder_;
};

TEST_F(StartupHardening, PlantedDllsAreFoundBeforeItAndNotAfter) {
    auto out = [this](const std::string& name) { return " " + folder_ / name; };
    RunProbe("load planted.dll" + out("beside-before") + " load inwork.dll" + out("work-before") +
             " harden" + out("hardened") + " load planted.dll" + out("beside-after") +
             " load inwork.dll" + out("work-after") + " load version.dll" + out("system"));

    // Before: the program's folder and then the current folder are searched.
    EXPECT_EQ(Seen("beside-before"), Lower(app("planted.dll")));
    EXPECT_EQ(Seen("work-before"), Lower(work("inwork.dll")));
    ASSERT_EQ(Seen("hardened"), "1") << "this system has SetDefaultDllDirectories";
    // After: neither is; ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(Seen("beside-after"), "error 126");
    EXPECT_EQ(Seen("work-after"), "error 126");
    // The system's own DLLs are still found, in System32.
    EXPECT_EQ(Seen("system"), Lower(SystemFolder() + "\\version.dll"));
}

}  // namespace
}  // namespace marklaunch
