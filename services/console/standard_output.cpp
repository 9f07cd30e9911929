#include "services/console/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marklaunch {

namespace {

constexpr int kWriteError = 1;

}  // namespace

int AnswerOnStandardOutput(const char* program, const char* text) {
    errno = 0;
    // Buffered: a full device shows at the flush, a closed stream at once.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    const int failure = errno;
    if (written && std::fclose(stdout) == 0) {
        return 0;
    }
    std::fprintf(stderr, "%s: write error: %s\n", program,
                 std::strerror(failure != 0 ? failure : errno));
    return kWriteError;
}

}  // namespace marklaunch
