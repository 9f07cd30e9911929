// The numbers the file services record on Linux, which the launcher itself only tests against 0:
// they must be the numbers Windows records for the same situation.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <string>

#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/file_output.h"
#include "services/files/guarded_call.h"
#include "test_support.h"

namespace marklaunch::native_tests {
namespace {

// The one file number every open case uses; TearDown closes it after each case, whether or not the
// open succeeded.
constexpr FileNumber kFile = 1;

// One case: its name, which also names the generated test, how to set up the path, and the error
// number expected after the call.
struct NumberCase {
    const char* name;
    // Prepares the folder and returns the path to use.
    std::function<std::string(TempFolder&, Fd&)> prepare;
    std::uint8_t expected;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes, a
// std::function among them.
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets a fresh fixture, so the folder, the service state and the held descriptor never
// carry over from one case to the next.
class FileServices : public testing::TestWithParam<NumberCase> {
protected:
    void SetUp() override { ASSERT_TRUE(state_.ready()); }
    void TearDown() override { CloseFile(kFile); }

    ServiceState state_;
    TempFolder folder_;
    // Filled only by the Locked case; as a fixture member it keeps the lock held through the open
    // in the test body, until the case ends.
    Fd held_;
};

using OpenNumbers = FileServices;

TEST_P(OpenNumbers, AreThoseOfWindows) {
    const std::string path = GetParam().prepare(folder_, held_);
    // Cleared first, so that the number read afterwards comes from the open alone and not from the
    // case's preparation.
    ClearError();
    OpenForOutput(kFile, path);
    // Both sides are widened to int, so the comparison and its failure message deal in plain
    // numbers.
    EXPECT_EQ(int{ErrorNumber()}, int{GetParam().expected});
}

// With an empty prefix and the name generator on the last argument, each generated test is called
// after its case's name.
INSTANTIATE_TEST_SUITE_P(
    , OpenNumbers,
    testing::Values(
        NumberCase{"NewFile", [](TempFolder& f, Fd&) { return f / "marker"; }, 0},
        NumberCase{"MissingFolder", [](TempFolder& f, Fd&) { return f / "missing/marker"; }, 76},
        NumberCase{"EmptyName", [](TempFolder&, Fd&) { return std::string(); }, 64},
        NumberCase{"Folder",
                   [](TempFolder& f, Fd&) {
                       MakeFolder(f / "marker");
                       return f / "marker";
                   },
                   70},
        NumberCase{"ReadOnly",
                   [](TempFolder& f, Fd&) {
                       WriteFileBytes(f / "marker", "kept", 0444);
                       return f / "marker";
                   },
                   70},
        NumberCase{"HardLink",
                   [](TempFolder& f, Fd&) {
                       WriteFileBytes(f / "other", "kept");
                       // EXPECT rather than ASSERT: an ASSERT cannot stand in a lambda that
                       // returns a string.
                       EXPECT_EQ(::link((f / "other").c_str(), (f / "marker").c_str()), 0);
                       return f / "marker";
                   },
                   70},
        NumberCase{"SymbolicLink",
                   [](TempFolder& f, Fd&) {
                       WriteFileBytes(f / "other", "kept");
                       EXPECT_EQ(::symlink((f / "other").c_str(), (f / "marker").c_str()), 0);
                       return f / "marker";
                   },
                   70},
        NumberCase{"Locked",
                   [](TempFolder& f, Fd& held) {
                       WriteFileBytes(f / "marker", "held");
                       // Opened read-only; flock takes the exclusive lock whatever the open mode.
                       held.Reset(::open((f / "marker").c_str(), O_RDONLY | O_CLOEXEC));
                       // LOCK_NB makes the set-up fail at once instead of hanging if the lock
                       // cannot be taken.
                       EXPECT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
                       return f / "marker";
                   },
                   70}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

using DeleteNumbers = FileServices;

TEST_P(DeleteNumbers, AreThoseOfWindows) {
    const std::string path = GetParam().prepare(folder_, held_);
    // Cleared for the same reason as before the open: only the deletion's own number is checked.
    ClearError();
    DeleteFiles(path);
    EXPECT_EQ(int{ErrorNumber()}, int{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    , DeleteNumbers,
    testing::Values(NumberCase{"PlainFile",
                               [](TempFolder& f, Fd&) {
                                   // The file is written so there is something to delete;
                                   // MissingFile uses the same path without creating it.
                                   WriteFileBytes(f / "marker", "x");
                                   return f / "marker";
                               },
                               0},
                    NumberCase{"MissingFile", [](TempFolder& f, Fd&) { return f / "marker"; }, 53},
                    NumberCase{"MissingFolder",
                               [](TempFolder& f, Fd&) { return f / "missing/marker"; }, 76},
                    NumberCase{"ReadOnly",
                               [](TempFolder& f, Fd&) {
                                   WriteFileBytes(f / "marker", "kept", 0444);
                                   return f / "marker";
                               },
                               70}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// Every system call runs in the default floating-point environment, and the caller's comes back
// after it: its rounding and a flag it had raised, in the x87 unit and in SSE alike.
TEST(GuardedCalls, RunInTheDefaultFloatingPointEnvironmentAndPutTheCallersBack) {
    // The caller's rounding is saved so that it can be put back before the checks.
    const int rounding = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    // A raised flag that the call must not see inside and must find again after it.
    ASSERT_EQ(std::feraiseexcept(FE_INEXACT), 0);
    // -1 differs from every expected value, so if the lambda never ran, both checks fail.
    int roundingInside = -1;
    int flagsInside = -1;
    GuardedCall([&] {
        roundingInside = std::fegetround();
        flagsInside = std::fetestexcept(FE_ALL_EXCEPT);
    });
    const int roundingAfter = std::fegetround();
    const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
    // Restored right after the reads and before any check, so the rest of the test binary runs in
    // the environment it had.
    std::fesetround(rounding);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(roundingInside, FE_TONEAREST);
    EXPECT_EQ(flagsInside, 0);
    EXPECT_EQ(roundingAfter, FE_UPWARD);
    EXPECT_EQ(flagsAfter, FE_INEXACT);
}

}  // namespace
}  // namespace marklaunch::native_tests
