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

// The errno whose text gives the reason for a recorded error number: `lastErrno`, that of the last
// failed system call, when it is what the number was recorded for; otherwise, for a failure that
// the services found themselves (a read-only marker, a link in its place, a missing folder), the
// errno that stands for the number:
//   7 ENOMEM    53, 76 ENOENT    61 ENOSPC    64 EINVAL    67 EMFILE    70 EACCES    74 EXDEV
//   anything else EIO.
int ReasonErrno(std::uint8_t number, int lastErrno);

}  // namespace marklaunch
