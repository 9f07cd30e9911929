#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "services/files/errno_codes.h"
#include "services/files/system_errors.h"

namespace marklaunch {
namespace {

struct ErrnoCase {
    int errorValue;
    const char* name;
    std::uint32_t systemCode;
    std::uint8_t number;  // what the services record for it
};

TEST(SystemCodeFromErrno, GivesTheCodeWindowsReportsForTheSameSituation) {
    const std::vector<ErrnoCase> table = {
        {0, "none", 0, 0},
        {ENOENT, "ENOENT", 2, 53},
        {ENOTDIR, "ENOTDIR", 3, 76},
        {EACCES, "EACCES", 5, 70},
        {EPERM, "EPERM", 5, 70},
        {EISDIR, "EISDIR", 5, 70},
        {EBADF, "EBADF", 6, 51},
        {ENOMEM, "ENOMEM", 8, 7},
        {EROFS, "EROFS", 19, 70},
        {EBUSY, "EBUSY", 32, 70},
        {ETXTBSY, "ETXTBSY", 32, 70},
        {EWOULDBLOCK, "EWOULDBLOCK", 32, 70},
        {EAGAIN, "EAGAIN", 32, 70},
        {ENOSPC, "ENOSPC", 112, 61},
        {EDQUOT, "EDQUOT", 112, 61},
        {EMFILE, "EMFILE", 4, 67},
        {ENFILE, "ENFILE", 4, 67},
        {EEXIST, "EEXIST", 80, 75},
        {EINVAL, "EINVAL", 87, 75},
        {ENAMETOOLONG, "ENAMETOOLONG", 206, 75},
        {ENOEXEC, "ENOEXEC", 193, 75},
        {E2BIG, "E2BIG", 206, 75},
        {EXDEV, "EXDEV", 17, 74},
        {EIO, "EIO", 1117, 75},
        {ELOOP, "ELOOP", 1921, 75},
        // Everything else is a general failure.
        {ENXIO, "ENXIO", 31, 72},
        {EINTR, "EINTR", 31, 72},
        {ESPIPE, "ESPIPE", 31, 72},
    };
    for (const ErrnoCase& row : table) {
        EXPECT_EQ(SystemCodeFromErrno(row.errorValue), row.systemCode) << row.name;
        EXPECT_EQ(MapSystemError(SystemCodeFromErrno(row.errorValue)), row.number) << row.name;
    }
}

TEST(SystemCodeFromErrno, NeverGivesZeroForAFailure) {
    for (int errorValue = 1; errorValue < 200; ++errorValue) {
        ASSERT_NE(SystemCodeFromErrno(errorValue), 0u) << "errno " << errorValue;
    }
}

// The reason given for a recorded number: the failed call's own errno when the number stands for
// it, so that the system's text is exact; otherwise the errno that the number stands for.
TEST(ReasonErrno, IsTheFailedCallsErrnoWhenTheNumberWasRecordedForIt) {
    struct ReasonCase {
        std::uint8_t number;
        int lastErrno;
        int reason;
        const char* what;
    };
    const std::vector<ReasonCase> table = {
        {70, EACCES, EACCES, "a folder without write permission"},
        {70, EWOULDBLOCK, EWOULDBLOCK, "a marker locked by another launcher"},
        {75, ENAMETOOLONG, ENAMETOOLONG, "a path longer than the system takes"},
        {61, EDQUOT, EDQUOT, "a quota rather than a full disk"},
        {53, ENOENT, ENOENT, "a marker removed by someone else"},
        // Found by the services themselves, after no failed call or another one.
        {70, 0, EACCES, "a marker without write permission"},
        {70, ELOOP, EACCES, "a symbolic link in the marker's place, refused as access denied"},
        {76, ENOENT, ENOENT, "a missing folder, which Windows numbers apart"},
        {64, 0, EINVAL, "an empty name"},
        {7, 0, ENOMEM, "no memory"},
        {75, 0, EIO, "any other number"},
    };
    for (const ReasonCase& row : table) {
        EXPECT_EQ(ReasonErrno(row.number, row.lastErrno), row.reason) << row.what;
    }
}

}  // namespace
}  // namespace marklaunch
