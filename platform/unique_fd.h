// The owner of a POSIX file descriptor: -1 is empty. The close result is not looked at; a caller
// that reports a failed close releases the descriptor and closes it itself.
#pragma once

#include <unistd.h>

#include "platform/unique_owner.h"

namespace platform {

struct FdTraits {
    using Value = int;
    static Value Empty() { return -1; }
    static void Close(Value value) { ::close(value); }
};

using UniqueFd = UniqueOwner<FdTraits>;

}  // namespace platform
