// Fuzzes the argument rules with arbitrary command lines. The input, up to its first NUL, is a
// command line; whatever arguments it splits into must come back whole when they are quoted and
// split again, since the Linux launcher hands its child exactly that round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/process/argument_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));

    const std::vector<std::string> arguments = marklaunch::SplitArguments(line);
    const std::string quoted = marklaunch::QuoteArguments(arguments);
    if (marklaunch::SplitArguments(quoted) != arguments) {
        std::abort();  // the quoted arguments split differently
    }
    if (marklaunch::QuoteArguments(marklaunch::SplitArguments(quoted)) != quoted) {
        std::abort();  // quoting is not stable
    }
    return 0;
}
