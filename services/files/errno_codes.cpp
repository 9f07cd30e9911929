/*
 * Translates POSIX errno values into Windows system codes by a linear search of one table. In the
 * other direction, it picks the errno whose strerror text explains a recorded error number.
 * ReasonErrno prefers the last call's errno whenever SystemCodeFromErrno and then MapSystemError
 * turn it back into the same number.
 */
#include "services/files/errno_codes.h"

#include <cerrno>

#include "services/files/system_errors.h"

namespace marklaunch {

namespace {

struct ErrnoRow {
    int errorValue;
    std::uint32_t systemCode;
};

constexpr std::uint32_t kGeneralFailure = 31;

constexpr ErrnoRow kRows[] = {
    {ENOENT, 2},         {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5},    {EISDIR, 5},
    {EBADF, 6},          {ENOMEM, 8},  {EROFS, 19},   {EBUSY, 32},   {ETXTBSY, 32},
    {EWOULDBLOCK, 32},   {EAGAIN, 32}, {ENOSPC, 112}, {EDQUOT, 112}, {EMFILE, 4},
    {ENFILE, 4},         {EEXIST, 80}, {EINVAL, 87},  {E2BIG, 206},  {ENOEXEC, 193},
    {ENAMETOOLONG, 206}, {EXDEV, 17},  {EIO, 1117},   {ELOOP, 1921},
};

struct ReasonRow {
    std::uint8_t number;
    int errorValue;
};

constexpr ReasonRow kReasons[] = {
    {7, ENOMEM},  {53, ENOENT}, {61, ENOSPC}, {64, EINVAL},
    {67, EMFILE}, {70, EACCES}, {74, EXDEV},  {76, ENOENT},
};

}  // namespace

std::uint32_t SystemCodeFromErrno(int errorValue) {
    if (errorValue == 0) {
        return 0;
    }
    for (const ErrnoRow& row : kRows) {
        if (row.errorValue == errorValue) {
            return row.systemCode;
        }
    }
    return kGeneralFailure;
}

int ReasonErrno(std::uint8_t number, int lastErrno) {
    // For example, with lastErrno EACCES (code 5), EACCES is returned only if MapSystemError(5)
    // equals `number`; otherwise the reason table decides.
    if (lastErrno != 0 && MapSystemError(SystemCodeFromErrno(lastErrno)) == number) {
        return lastErrno;
    }
    for (const ReasonRow& row : kReasons) {
        if (row.number == number) {
            return row.errorValue;
        }
    }
    return EIO;
}

}  // namespace marklaunch
