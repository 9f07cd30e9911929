// Fuzzes the command-tail rules with arbitrary command lines. The input, up to its first NUL, is
// the command line, held in a buffer of exactly its size so that AddressSanitizer catches any read
// past the NUL. The tail must be a suffix of the line and agree with a model written apart from
// the code under test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/command_tail.h"

namespace {

bool IsBlank(char byte) {
    return byte == ' ';
}

std::size_t SkipBlanksFrom(const std::string& line, std::size_t at) {
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    return at;
}

// Where the tail begins, by index.
std::size_t ModelTailStart(const std::string& line) {
    if (line.empty()) {
        return 0;
    }
    if (line[0] == '"') {
        const std::size_t closing = line.find('"', 1);
        return closing == std::string::npos ? line.size() : SkipBlanksFrom(line, closing + 1);
    }
    if (IsBlank(line[0])) {
        return SkipBlanksFrom(line, 0);
    }
    std::size_t end = 1;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > 0x20) {
        ++end;
    }
    return end < line.size() && IsBlank(line[end]) ? SkipBlanksFrom(line, end) : end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    std::vector<char> exact(line.begin(), line.end());
    exact.push_back('\0');

    const char* tail = marklaunch::SkipProgramName(exact.data());
    if (tail < exact.data() || tail > exact.data() + line.size()) {
        std::abort();  // outside the line or past its NUL
    }
    marklaunch::SetCommandTailPosition(tail);
    const std::string text = marklaunch::GetCommandTail();
    marklaunch::SetCommandTailPosition("");
    if (text != line.substr(static_cast<std::size_t>(tail - exact.data()))) {
        std::abort();  // not the suffix from the tail position
    }
    if (text != line.substr(ModelTailStart(line))) {
        std::abort();  // disagrees with the rules
    }
    return 0;
}
