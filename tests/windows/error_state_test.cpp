/*
 * Tests the shared error number, which RaiseError sets, ErrorNumber reads and ClearError resets.
 * They also test GuardedCall, which runs a callable and judges it by the last error it leaves,
 * giving back a report with a system code and a mapped number. A callable that returns a value has
 * its result returned beside that report. The tests also show that GuardedCall changes the error
 * mode and the floating-point rounding for the call and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include "services/files/error_state.h"
#include "services/files/guarded_call.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::TempFolder;

TEST(ErrorState, RecordsTheLastFailureUntilCleared) {
    // The error number is shared by every test in the process, so the test clears it first and
    // asserts that it starts at 0.
    ClearError();
    EXPECT_EQ(ErrorNumber(), 0);
    RaiseError(53);
    RaiseError(70);
    EXPECT_EQ(ErrorNumber(), 70) << "the last failure wins";
    RaiseError(0);
    EXPECT_EQ(ErrorNumber(), 51) << "0 is recorded as 51";
    ClearError();
    EXPECT_EQ(ErrorNumber(), 0);
}

TEST(ErrorState, SuccessNeverClearsAnEarlierFailure) {
    TempFolder folder;
    ClearError();
    RaiseError(76);
    // This call succeeds, and the test shows that a success leaves an earlier recorded failure of
    // 76 in place.
    auto made = GuardedCall(::CreateDirectoryA, (folder / "sub").c_str(), nullptr);
    EXPECT_FALSE(made.report.failed);
    EXPECT_EQ(ErrorNumber(), 76);
    ClearError();
}

TEST(GuardedCall, ReportsTheLastErrorEvenWhenTheCallSucceeded) {
    TempFolder folder;
    testing_support::WriteFileBytes(folder / "a.txt", "x");
    // OPEN_ALWAYS on a file that already exists succeeds but sets ERROR_ALREADY_EXISTS. The report
    // follows that last error and not the returned handle, so a valid handle comes with failed set
    // and number 75.
    auto opened = GuardedCall(win::CreateFileA, (folder / "a.txt").c_str(), GENERIC_WRITE, DWORD{0},
                              nullptr, DWORD{OPEN_ALWAYS}, DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
    platform::UniqueFile file(opened.result);
    EXPECT_TRUE(file);
    EXPECT_TRUE(opened.report.failed);
    EXPECT_EQ(opened.report.systemCode, DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_EQ(opened.report.number, 75);
}

TEST(GuardedCall, ReportsAFailedCallWithItsMappedNumber) {
    TempFolder folder;
    auto opened = GuardedCall(win::CreateFileA, (folder / "missing\\a.txt").c_str(), GENERIC_WRITE,
                              DWORD{0}, nullptr, DWORD{OPEN_EXISTING}, DWORD{0}, nullptr);
    EXPECT_EQ(opened.result, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(opened.report.failed);
    EXPECT_EQ(opened.report.systemCode, DWORD{ERROR_PATH_NOT_FOUND});
    EXPECT_EQ(opened.report.number, 76);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_PATH_NOT_FOUND}) << "the call's last error stays";
}

TEST(GuardedCall, AFailureWithoutALastErrorIsNoFailure) {
    // This lambda returns FALSE without setting a last error, and the report counts it as no
    // failure with number 0.
    auto silent = GuardedCall([] { return FALSE; });
    EXPECT_FALSE(silent.result);
    EXPECT_FALSE(silent.report.failed);
    EXPECT_EQ(silent.report.number, 0);
}

TEST(GuardedCall, RunsTheCallUnderErrorMode8001AndPutsTheOldModeBack) {
    // A known mode is set first, so the mode that SetErrorMode later returns shows whether
    // GuardedCall restored it.
    const UINT before = ::SetErrorMode(SEM_NOGPFAULTERRORBOX);
    UINT during = 0;
    auto report = GuardedCall([&during] {
        // SetErrorMode returns the current mode only by replacing it, so the mode is read by
        // setting 0 and then written straight back.
        during = ::SetErrorMode(0);
        ::SetErrorMode(during);
        ::SetLastError(ERROR_ACCESS_DENIED);
    });
    EXPECT_EQ(during, UINT{0x8001});
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.number, 70);
    const UINT after = ::SetErrorMode(before);
    EXPECT_EQ(after, UINT{SEM_NOGPFAULTERRORBOX}) << "restored also after a failed call";
}

TEST(GuardedCall, RunsTheCallInTheDefaultFloatingPointEnvironment) {
    // The test sets upward rounding before the call and resets to-nearest itself before the
    // checks, so a failed expectation does not leave later tests rounding upward.
    std::fesetround(FE_UPWARD);
    int during = -1;
    GuardedCall([&during] { during = std::fegetround(); });
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(during, FE_TONEAREST);
    EXPECT_EQ(after, FE_UPWARD);
}

}  // namespace
}  // namespace marklaunch
