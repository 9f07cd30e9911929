// Removing a marker only when it is still the file that was looked at, against the real file
// system: the races that the end-to-end tests cannot time are set up here step by step.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>
#include <fcntl.h>
#include <functional>
#include <string>

#include "services/files/file_inspection.h"
#include "test_support.h"

namespace marklaunch::native_tests {
namespace {

constexpr char kMarkerBytes[] = "app\r\n03-14-2024 = 09:05:07\r\n";

struct RemovalCase {
    const char* name;
    // What happens between the look and the removal; returns whether it is still wanted.
    std::function<bool(const std::string& marker, Fd& held)> meanwhile;
    Removal expected;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class RemovalOfALookedAtFile : public testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalOfALookedAtFile, HappensOnlyWhenNothingChanged) {
    TempFolder folder;
    const std::string marker = folder / "startapp1.startingapp";
    WriteOldFile(marker, kMarkerBytes);
    const FileLook look = LookAtFile(marker);
    ASSERT_EQ(look.kind, FileLook::Kind::Present);
    EXPECT_EQ(look.bytes, kMarkerBytes);

    Fd held;
    const bool wanted = GetParam().meanwhile(marker, held);
    std::string problem;
    const Removal removal = RemoveIfUnchanged(
        marker, look.identity, [&] { return wanted; }, problem);
    EXPECT_EQ(static_cast<int>(removal), static_cast<int>(GetParam().expected)) << problem;
    EXPECT_EQ(Exists(marker),
              GetParam().expected != Removal::Removed && GetParam().expected != Removal::Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovalOfALookedAtFile,
    testing::Values(
        RemovalCase{"Unchanged", [](const std::string&, Fd&) { return true; }, Removal::Removed},
        RemovalCase{"NoLongerWanted", [](const std::string&, Fd&) { return false; }, Removal::Kept},
        // A launcher started and rewrote it in place.
        RemovalCase{"Rewritten",
                    [](const std::string& marker, Fd&) {
                        WriteFileBytes(marker, "app2\r\n03-14-2024 = 09:05:08\r\n");
                        return true;
                    },
                    Removal::Changed},
        // Replaced by another file under its name.
        RemovalCase{"Replaced",
                    [](const std::string& marker, Fd&) {
                        WriteOldFile(marker + ".new", kMarkerBytes);
                        ::rename((marker + ".new").c_str(), marker.c_str());
                        return true;
                    },
                    Removal::Changed},
        // A launcher holds its writing lock right now.
        RemovalCase{"BeingWritten",
                    [](const std::string& marker, Fd& held) {
                        held = Fd(::open(marker.c_str(), O_WRONLY | O_CLOEXEC));
                        ::flock(held.get(), LOCK_EX);
                        return true;
                    },
                    Removal::InUse},
        RemovalCase{"SymbolicLinkPutInItsPlace",
                    [](const std::string& marker, Fd&) {
                        ::rename(marker.c_str(), (marker + ".old").c_str());
                        ::symlink((marker + ".old").c_str(), marker.c_str());
                        return true;
                    },
                    Removal::Link},
        RemovalCase{"Gone",
                    [](const std::string& marker, Fd&) {
                        ::unlink(marker.c_str());
                        return true;
                    },
                    Removal::Missing}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

// The last check runs while the file is held: a launcher that starts in that moment cannot lock
// its marker to write it (and shows its create message, as when a marker is being written).
TEST(RemovalOfALookedAtFile, KeepsLaunchersOutDuringTheLastCheck) {
    TempFolder folder;
    const std::string marker = folder / "startapp1.startingapp";
    WriteOldFile(marker, kMarkerBytes);
    const FileLook look = LookAtFile(marker);
    int launcherLock = 0;
    std::string problem;
    const Removal removal = RemoveIfUnchanged(
        marker, look.identity,
        [&] {
            const Fd launcher(::open(marker.c_str(), O_WRONLY | O_CLOEXEC));
            launcherLock = ::flock(launcher.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            return true;
        },
        problem);
    EXPECT_EQ(launcherLock, EWOULDBLOCK);
    EXPECT_EQ(static_cast<int>(removal), static_cast<int>(Removal::Removed)) << problem;
}

}  // namespace
}  // namespace marklaunch::native_tests
