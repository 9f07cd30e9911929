/*
 * Checks two path helpers by their text alone: AbsolutePath joins a folder and a path into one
 * absolute name, and SearchCandidates turns a colon-separated search path into the names to try,
 * in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/files/program_path.h"

namespace marklaunch {
namespace {

struct PathCase {
    const char* folder;
    const char* path;
    const char* absolute;
};

void PrintTo(const PathCase& path, std::ostream* out) {
    *out << path.path << " in " << path.folder;
}

class AbsolutePaths : public testing::TestWithParam<PathCase> {};

TEST_P(AbsolutePaths, AreJoinedAndCleanedByTheirTextAlone) {
    EXPECT_EQ(AbsolutePath(GetParam().folder, GetParam().path), GetParam().absolute);
}

// An absolute path ignores the folder, and repeated slashes and "." parts are dropped, while ".."
// and "..." are kept as written.
INSTANTIATE_TEST_SUITE_P(
    Table, AbsolutePaths,
    testing::Values(PathCase{"/home/a", "/usr/bin/tool", "/usr/bin/tool"},
                    PathCase{"/home/a", "./startapp1", "/home/a/startapp1"},
                    PathCase{"/home/a/", "bin//./tool", "/home/a/bin/tool"},
                    PathCase{"/", "./tool", "/tool"},
                    PathCase{"/home/a", "//usr///bin/./tool", "/usr/bin/tool"},
                    // ".." and links stay: their meaning depends on the file system.
                    PathCase{"/home/a", "../b/tool", "/home/a/../b/tool"},
                    PathCase{"/home/a", "./.../tool", "/home/a/.../tool"},
                    // Names are bytes.
                    PathCase{"/tmp/d\xE9j\xC3\xA0", "./a*b?\x1B", "/tmp/d\xE9j\xC3\xA0/a*b?\x1B"}));

TEST(SearchCandidates, FollowTheSearchPathInOrder) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(SearchCandidates("/usr/bin:/bin", "tool"), (Names{"/usr/bin/tool", "/bin/tool"}));
    // An empty entry, at either end, gives the bare name in its place, an empty search path counts
    // as one empty entry, and an entry's trailing slash is kept, which gives the "//" below.
    EXPECT_EQ(SearchCandidates(":/bin", "tool"), (Names{"tool", "/bin/tool"}));
    EXPECT_EQ(SearchCandidates("/bin:", "tool"), (Names{"/bin/tool", "tool"}));
    EXPECT_EQ(SearchCandidates("", "tool"), (Names{"tool"}));
    EXPECT_EQ(SearchCandidates("/opt/x/", "tool"), (Names{"/opt/x//tool"}));
}

}  // namespace
}  // namespace marklaunch
