#include "services/files/guarded_call.h"

namespace marklaunch::detail {

// The one guard lock, made on first use and shared process-wide.
platform::Lock& GuardLock() {
    static platform::Lock lock;
    return lock;
}

}  // namespace marklaunch::detail
