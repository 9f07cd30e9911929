#include <gtest/gtest.h>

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

}  // namespace
}  // namespace marklaunch
