#include "services/files/guarded_call.h"

namespace marklaunch::detail {

std::mutex& GuardLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace marklaunch::detail
