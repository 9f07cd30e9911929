// Removing a marker only when it is still the file that was looked at, against real Win32 files:
// the races that the end-to-end tests cannot time are set up here step by step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/files/file_inspection.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::FileExists;
using testing_support::TempFolder;
using testing_support::WriteOldFile;

constexpr char kMarkerBytes[] = "app\r\n03-14-2024 = 09:05:07\r\n";

struct RemovalCase {
    const char* name;
    // What happens between the look and the removal; returns whether it is still wanted.
    std::function<bool(const std::string& marker, platform::UniqueFile& held)> meanwhile;
    Removal expected;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class RemovalOfALookedAtFile : public testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalOfALookedAtFile, HappensOnlyWhenNothingChanged) {
    TempFolder folder;
    const std::string marker = folder / "marklaunch.exe.startingapp";
    WriteOldFile(marker, kMarkerBytes);
    const FileLook look = LookAtFile(marker);
    ASSERT_EQ(look.kind, FileLook::Kind::Present);
    EXPECT_EQ(look.bytes, kMarkerBytes);

    platform::UniqueFile held;
    const bool wanted = GetParam().meanwhile(marker, held);
    std::string problem;
    const Removal removal = RemoveIfUnchanged(
        marker, look.identity, [&] { return wanted; }, problem);
    EXPECT_EQ(static_cast<int>(removal), static_cast<int>(GetParam().expected)) << problem;
    held.reset();
    EXPECT_EQ(FileExists(marker),
              GetParam().expected != Removal::Removed && GetParam().expected != Removal::Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovalOfALookedAtFile,
    testing::Values(
        RemovalCase{"Unchanged", [](const std::string&, platform::UniqueFile&) { return true; },
                    Removal::Removed},
        RemovalCase{"NoLongerWanted",
                    [](const std::string&, platform::UniqueFile&) { return false; }, Removal::Kept},
        // A launcher started and rewrote it in place.
        RemovalCase{"Rewritten",
                    [](const std::string& marker, platform::UniqueFile&) {
                        testing_support::WriteFileBytes(marker,
                                                        "app2\r\n03-14-2024 = 09:05:08\r\n");
                        return true;
                    },
                    Removal::Changed},
        // A launcher holds it open for writing right now, sharing nothing but reading.
        RemovalCase{"BeingWritten",
                    [](const std::string& marker, platform::UniqueFile& held) {
                        held.reset(::CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
                        return true;
                    },
                    Removal::InUse},
        // Someone gave it a second name (a hard link, which ordinary users may make from XP to
        // early Windows 10): deleting the marker's name would leave the file under the other.
        RemovalCase{"GainedASecondName",
                    [](const std::string& marker, platform::UniqueFile&) {
                        EXPECT_TRUE(::CreateHardLinkA((marker + ".second").c_str(), marker.c_str(),
                                                      nullptr))
                            << "error " << ::GetLastError();
                        return true;
                    },
                    Removal::Link},
        RemovalCase{"Gone",
                    [](const std::string& marker, platform::UniqueFile&) {
                        ::DeleteFileA(marker.c_str());
                        return true;
                    },
                    Removal::Missing}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

// The last check runs while the file is held: a launcher that starts in that moment cannot open
// its marker to write it (and shows its create message, as when a marker is being written).
TEST(RemovalOfALookedAtFile, KeepsLaunchersOutDuringTheLastCheck) {
    TempFolder folder;
    const std::string marker = folder / "marklaunch.exe.startingapp";
    WriteOldFile(marker, kMarkerBytes);
    const FileLook look = LookAtFile(marker);
    DWORD launcherOpen = 0;
    std::string problem;
    const Removal removal = RemoveIfUnchanged(
        marker, look.identity,
        [&] {
            platform::UniqueFile launcher(::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr,
                                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                        nullptr));
            launcherOpen = launcher ? 0 : ::GetLastError();
            return true;
        },
        problem);
    EXPECT_EQ(launcherOpen, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(static_cast<int>(removal), static_cast<int>(Removal::Removed)) << problem;
}

}  // namespace
}  // namespace marklaunch
