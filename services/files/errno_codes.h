// The Windows system code that a POSIX errno value stands for, so that a failure on Linux records
// the same error number as the same failure on Windows. Pure: tested natively.
#pragma once

#include <cstdint>

namespace marklaunch {

// One table:
//   ENOENT 2 (file not found)      ENOTDIR 3 (path not found)    EACCES, EPERM, EISDIR 5
//   EBADF 6                        ENOMEM 8                      EROFS 19 (write protect)
//   EBUSY, ETXTBSY, EWOULDBLOCK 32 (in use)                      ENOSPC, EDQUOT 112 (disk full)
//   EMFILE, ENFILE 4               EEXIST 80                     EINVAL 87
//   ENAMETOOLONG, E2BIG 206        ENOEXEC 193 (bad exe format)  EXDEV 17
//   EIO 1117                       ELOOP 1921 (cannot be resolved)
//   0 gives 0; anything else 31 (general failure).
std::uint32_t SystemCodeFromErrno(int errorValue);

}  // namespace marklaunch
