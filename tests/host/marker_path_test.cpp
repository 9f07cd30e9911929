#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "marker/marker_path.h"

namespace marklaunch {
namespace {

TEST(StatusPaths, TakeEitherTheLauncherOrItsMarker) {
    const StatusPaths fromLauncher = PathsFromArgument("/srv/apps/startapp1");
    EXPECT_EQ(fromLauncher.launcher, "/srv/apps/startapp1");
    EXPECT_EQ(fromLauncher.marker, "/srv/apps/startapp1.startingapp");
    const StatusPaths fromMarker = PathsFromArgument("C:\\Tools\\marklaunch.exe.startingapp");
    EXPECT_EQ(fromMarker.launcher, "C:\\Tools\\marklaunch.exe");
    EXPECT_EQ(fromMarker.marker, "C:\\Tools\\marklaunch.exe.startingapp");
    // A file named only by the suffix is a launcher's own name.
    EXPECT_EQ(PathsFromArgument("/srv/.startingapp").marker, "/srv/.startingapp.startingapp");
}

struct DeviceCase {
    const char* launcher;
    const char* marker;  // empty: refused
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.launcher;
}

// On Windows a marker whose last name part is a device name is named by the "\\?\" form of its
// full path, or not at all; every other marker by the launcher's path and the suffix.
class WindowsMarkerPaths : public testing::TestWithParam<DeviceCase> {};

TEST_P(WindowsMarkerPaths, NameADeviceNamedMarkerByItsLiteralPath) {
    EXPECT_EQ(MarkerPathOf(GetParam().launcher, PathRules::kWindows), GetParam().marker);
    // The status program names the marker as the launcher does, from either path.
    const std::string launcher = GetParam().launcher;
    EXPECT_EQ(PathsFromArgument(launcher, PathRules::kWindows).marker, GetParam().marker);
    EXPECT_EQ(PathsFromArgument(launcher + ".startingapp", PathRules::kWindows).marker,
              GetParam().marker);
}

INSTANTIATE_TEST_SUITE_P(
    , WindowsMarkerPaths,
    testing::Values(
        DeviceCase{R"(C:\Tools\run.exe)", R"(C:\Tools\run.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\xcon.exe)", R"(C:\Tools\xcon.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\com10.exe)", R"(C:\Tools\com10.exe.startingapp)"},
        DeviceCase{R"(C:\con\run.exe)", R"(C:\con\run.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\con.exe)", R"(\\?\C:\Tools\con.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\CON)", R"(\\?\C:\Tools\CON.startingapp)"},
        DeviceCase{R"(c:\Tools\Nul.exe)", R"(\\?\c:\Tools\Nul.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\prn.bat.exe)", R"(\\?\C:\Tools\prn.bat.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\aux .exe)", R"(\\?\C:\Tools\aux .exe.startingapp)"},
        DeviceCase{R"(C:\Tools\com1.exe)", R"(\\?\C:\Tools\com1.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\COM9.exe)", R"(\\?\C:\Tools\COM9.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\lpt1.exe)", R"(\\?\C:\Tools\lpt1.exe.startingapp)"},
        DeviceCase{R"(C:\Tools\Lpt9.exe)", R"(\\?\C:\Tools\Lpt9.exe.startingapp)"},
        DeviceCase{R"(\\server\share\nul.exe)", R"(\\?\UNC\server\share\nul.exe.startingapp)"},
        DeviceCase{R"(\\?\C:\Tools\con.exe)", R"(\\?\C:\Tools\con.exe.startingapp)"},
        DeviceCase{R"(\\?\UNC\server\share\con.exe)",
                   R"(\\?\UNC\server\share\con.exe.startingapp)"},
        // No "\\?\" form names the same file: refused.
        DeviceCase{R"(con.exe)", ""}, DeviceCase{R"(Tools\con.exe)", ""},
        DeviceCase{R"(C:con.exe)", ""}, DeviceCase{R"(\\.\C:\Tools\con.exe)", ""},
        DeviceCase{R"(C:\Tools.\con.exe)", ""}, DeviceCase{R"(C:\Tools\..\con.exe)", ""},
        DeviceCase{R"(C:\Tools/con.exe)", ""}));

TEST(MarkerPaths, KeepDeviceNamesOnPosix) {
    EXPECT_EQ(MarkerPathOf("/srv/con", PathRules::kPosix), "/srv/con.startingapp");
    EXPECT_EQ(MarkerPathOf("/srv/nul.exe", PathRules::kPosix), "/srv/nul.exe.startingapp");
}

// The cut that may not reach the launcher's own name is counted from where the launcher's path
// ends inside the marker's name, behind the prefix when it has one.
TEST(MarkerPaths, FitWhenTheSuffixDotAndOneByteAreKept) {
    const std::string plain = R"(C:\Tools\run.exe)";
    EXPECT_TRUE(MarkerNameFits(plain, plain.size() + 2, PathRules::kWindows));
    EXPECT_FALSE(MarkerNameFits(plain, plain.size() + 1, PathRules::kWindows));
    const std::string device = R"(C:\Tools\con.exe)";
    EXPECT_TRUE(MarkerNameFits(device, device.size() + 4 + 2, PathRules::kWindows));
    EXPECT_FALSE(MarkerNameFits(device, device.size() + 4 + 1, PathRules::kWindows));
    EXPECT_FALSE(MarkerNameFits(device, device.size() + 2, PathRules::kWindows));
    EXPECT_TRUE(MarkerNameFits(device, device.size() + 2, PathRules::kPosix));
}

}  // namespace
}  // namespace marklaunch
