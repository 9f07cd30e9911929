#include "launcher/command_tail.h"

namespace marklaunch {

namespace {

constexpr char kQuote = '"';
constexpr char kBlank = ' ';

const char* g_tailPosition = "";

// Bytes are compared as unsigned values: 80h and above are ordinary name bytes.
bool EndsUnquotedName(char byte) {
    return static_cast<unsigned char>(byte) <= static_cast<unsigned char>(kBlank);
}

const char* SkipBlanks(const char* p) {
    while (*p == kBlank) {
        ++p;
    }
    return p;
}

}  // namespace

const char* SkipProgramName(const char* commandLine) {
    const char* p = commandLine;
    if (*p == kQuote) {
        ++p;
        while (*p != kQuote) {
            if (*p == '\0') {
                // No closing quote: the name never ended, so nothing follows it and the tail is
                // empty. Taking the bytes after the opening quote instead would start a program
                // the caller meant as the launcher's own name.
                return p;
            }
            ++p;
        }
        return SkipBlanks(p + 1);
    }
    if (*p == kBlank) {
        return SkipBlanks(p);
    }
    if (*p == '\0') {
        return p;
    }
    // The first byte always belongs to the name, even a control byte.
    ++p;
    while (!EndsUnquotedName(*p)) {
        ++p;
    }
    // A control byte (a tab, or the NUL itself) stays as the tail's first byte.
    return SkipBlanks(p);
}

void SetCommandTailPosition(const char* tailPosition) {
    g_tailPosition = tailPosition;
}

std::string GetCommandTail() {
    return std::string(g_tailPosition);
}

}  // namespace marklaunch
