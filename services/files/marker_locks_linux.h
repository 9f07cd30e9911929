// The locks by which a running launcher shows itself on its marker (Linux). The writer and the
// readers of the marker agree on them here, in one place.
//
//   bytes [0, kClaimOffset)       a shared record lock (fcntl F_RDLCK) of the launcher process,
//                                 held from before the marker's first byte is written until the
//                                 launcher ends: the lock names its process id
//   byte  kClaimOffset            a shared open-file-description lock (F_OFD_SETLK) on a
//                                 read-only descriptor that the application inherits: it lasts
//                                 while any process holding that descriptor runs, so it outlives
//                                 a launcher that was killed while its application runs
//   the whole file, flock         the writers' lock, held only while a launcher writes
//
// The two ranges lie apart so that a reader can ask about each without seeing the other; both
// lie far beyond any marker's bytes, so no lock on them hinders reading.
#pragma once

#include <sys/types.h>

namespace marklaunch {

inline constexpr off_t kClaimOffset = off_t{1} << 40;

}  // namespace marklaunch
