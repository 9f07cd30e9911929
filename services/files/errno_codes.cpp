#include "services/files/errno_codes.h"

#include <cerrno>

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

}  // namespace marklaunch
