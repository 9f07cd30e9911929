/*
 * Turns marklaunch-status arguments into StatusOptions. Options are read left to right until "--"
 * or the first argument that is not an option. Everything from there on is a path, so an option
 * written after a path is taken as a path. Every usage error returns a fresh StatusOptions
 * carrying only the problem, so nothing parsed before it survives. Help and version count only as
 * the sole argument.
 */
#include "status/status_options.h"

#include <cstddef>

namespace marklaunch {

namespace {

using Action = StatusOptions::Action;

// A time limit longer than any wait needs (about 30 years): larger values are cut to it.
constexpr std::chrono::milliseconds::rep kLongestLimit = 1'000'000'000'000;

// Digits with an optional fraction, in milliseconds; nothing for anything else.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    // Only the first dot splits. A second dot lands in the fraction and fails the digit test, so
    // "1.2.3" is rejected, as are "", ".5", "5." and any sign.
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string{} : text.substr(dot + 1);
    const auto allDigits = [](const std::string& part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
        (dot != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    // Clamping after each whole digit keeps the value at most 1e12 before the next multiply, so it
    // cannot overflow; "99999999999" seconds becomes kLongestLimit.
    std::chrono::milliseconds::rep milliseconds = 0;
    for (const char digit : whole) {
        milliseconds = milliseconds * 10 + (digit - '0') * 1000;
        if (milliseconds > kLongestLimit) {
            return std::chrono::milliseconds(kLongestLimit);
        }
    }
    // Only three fraction digits count, and the rest are dropped, not rounded: "0.12345" gives 123
    // ms and "1.5" gives 1500 ms.
    std::chrono::milliseconds::rep scale = 100;
    for (const char digit : fraction.substr(0, 3)) {
        milliseconds += (digit - '0') * scale;
        scale /= 10;
    }
    return std::chrono::milliseconds(milliseconds);
}

StatusOptions Usage(std::string problem) {
    StatusOptions options;
    options.problem = std::move(problem);
    return options;
}

}  // namespace

StatusOptions ParseStatusOptions(const std::vector<std::string>& arguments) {
    // Anywhere else, --help and --version fall to the unknown-option branch, so "--help x" is a
    // usage error.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
        StatusOptions options;
        options.action = arguments[0] == "--help" ? Action::Help : Action::Version;
        return options;
    }
    StatusOptions options;
    std::size_t next = 0;
    for (; next < arguments.size(); ++next) {
        const std::string& argument = arguments[next];
        // next moves past "--" so the paths start after it; a trailing "--" leaves no path.
        if (argument == "--") {
            ++next;
            break;
        }
        if (argument == "--json" || argument == "--prometheus") {
            const auto format = argument == "--json" ? StatusOptions::Format::Json
                                                     : StatusOptions::Format::Prometheus;
            // Repeating the same format is allowed; only mixing the two is an error.
            if (options.format != StatusOptions::Format::Text && options.format != format) {
                return Usage("--json and --prometheus cannot be combined");
            }
            options.format = format;
        } else if (argument == "--remove-stale") {
            options.removeStale = true;
        } else if (argument == "--wait") {
            options.wait = true;
            // A number is the limit only when a path still follows it.
            if (next + 2 < arguments.size()) {
                if (auto limit = ParseSeconds(arguments[next + 1])) {
                    options.waitLimit = limit;
                    ++next;
                }
            }
        } else if (argument.starts_with("--wait=")) {
            options.wait = true;
            options.waitLimit = ParseSeconds(argument.substr(7));
            // Unlike the separate form, a bad or empty "--wait=" value is an error rather than a
            // path.
            if (!options.waitLimit) {
                return Usage("not a number of seconds: " + argument.substr(7));
            }
        } else if (argument.starts_with("-") && argument != "-") {
            return Usage("unknown option " + argument);
        } else {
            break;
        }
    }
    if (next == arguments.size()) {
        return Usage("no path given");
    }
    // These checks run only once all options are read, so the order of the options on the command
    // line does not change them.
    if (options.wait && options.removeStale) {
        return Usage("--wait and --remove-stale cannot be combined");
    }
    if ((options.wait || options.removeStale) && options.format != StatusOptions::Format::Text) {
        return Usage("--json and --prometheus answer without waiting or removing");
    }
    if ((options.wait || options.removeStale) && next + 1 < arguments.size()) {
        return Usage("--wait and --remove-stale take one path");
    }
    options.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    options.action = Action::Status;
    return options;
}

}  // namespace marklaunch
