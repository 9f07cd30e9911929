#include "services/process/argument_rules.h"

namespace marklaunch {

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';

bool IsSeparator(char byte) {
    return byte == ' ' || byte == '\t';
}

bool NeedsQuotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string_view::npos;
}

}  // namespace

std::string QuoteArgument(std::string_view argument) {
    if (!NeedsQuotes(argument)) {
        return std::string(argument);
    }
    std::string quoted(1, kQuote);
    std::size_t backslashes = 0;
    for (char byte : argument) {
        if (byte == kBackslash) {
            ++backslashes;
        } else if (byte == kQuote) {
            quoted.append(backslashes + 1, kBackslash);
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        // Each backslash of a run before a quote is written twice: once here, once above.
        quoted += byte;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    quoted.append(backslashes, kBackslash);
    quoted += kQuote;
    return quoted;
}

std::string QuoteArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        // A quoted argument is never empty, so an empty line means nothing was added yet.
        if (!line.empty()) {
            line += ' ';
        }
        line += QuoteArgument(argument);
    }
    return line;
}

std::vector<std::string> SplitArguments(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // a quote pair alone makes an (empty) argument
    bool quoted = false;
    std::size_t at = 0;
    while (at < commandLine.size()) {
        const char byte = commandLine[at];
        if (IsSeparator(byte) && !quoted) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            ++at;
            continue;
        }
        inArgument = true;
        if (byte == kBackslash) {
            std::size_t run = 0;
            while (at < commandLine.size() && commandLine[at] == kBackslash) {
                ++run;
                ++at;
            }
            if (at < commandLine.size() && commandLine[at] == kQuote) {
                current.append(run / 2, kBackslash);
                if (run % 2 == 1) {
                    current += kQuote;
                    ++at;
                }
                // An even run leaves the quote to open or close quoting next round.
            } else {
                current.append(run, kBackslash);
            }
            continue;
        }
        if (byte == kQuote) {
            quoted = !quoted;
        } else {
            current += byte;
        }
        ++at;
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

}  // namespace marklaunch
