/*
 * Checks ParseStatusOptions on command lines: the action it picks, and for Status the wait flag
 * and limit, stale removal, the paths in order and the output format. A refused line must come
 * with a non-empty problem text, and nothing else is compared for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/status_options.h"

namespace marklaunch {
namespace {

using Action = StatusOptions::Action;
using std::chrono::milliseconds;

// Format defaults to Text, so only the Several cases set it.
struct OptionsCase {
    std::vector<std::string> arguments;
    Action action;
    bool wait;
    std::optional<milliseconds> limit;
    bool removeStale;
    std::vector<std::string> paths;
    StatusOptions::Format format = StatusOptions::Format::Text;
};

void PrintTo(const OptionsCase& options, std::ostream* out) {
    for (const std::string& argument : options.arguments) {
        *out << "[" << argument << "]";
    }
}

class StatusCommandLines : public testing::TestWithParam<OptionsCase> {};

TEST_P(StatusCommandLines, AreReadAsDocumented) {
    const StatusOptions options = ParseStatusOptions(GetParam().arguments);
    EXPECT_EQ(options.action, GetParam().action) << options.problem;
    // A usage error has no expected field values, so only its problem text is checked.
    if (options.action == Action::UsageError) {
        EXPECT_FALSE(options.problem.empty());
        return;
    }
    EXPECT_EQ(options.wait, GetParam().wait);
    EXPECT_EQ(options.waitLimit, GetParam().limit);
    EXPECT_EQ(options.removeStale, GetParam().removeStale);
    EXPECT_EQ(options.paths, GetParam().paths);
    EXPECT_EQ(options.format, GetParam().format);
}

// One path and the Status action; wait, limit and removeStale follow in that order.
OptionsCase Accepted(std::vector<std::string> arguments, std::string path, bool wait = false,
                     std::optional<milliseconds> limit = std::nullopt, bool removeStale = false) {
    return {std::move(arguments), Action::Status, wait, limit, removeStale, {std::move(path)}};
}

OptionsCase Several(std::vector<std::string> arguments, std::vector<std::string> paths,
                    StatusOptions::Format format = StatusOptions::Format::Text) {
    return {std::move(arguments), Action::Status, false, std::nullopt, false,
            std::move(paths),     format};
}

// For Help, Version and refusals: no paths and no wait or removal.
OptionsCase Alone(std::vector<std::string> arguments, Action action) {
    return {std::move(arguments), action, false, std::nullopt, false, {}};
}

OptionsCase Refused(std::vector<std::string> arguments) {
    return Alone(std::move(arguments), Action::UsageError);
}

// The table expects the following: the seconds after --wait are read only when a path follows
// them. After "--", or after the first path, every argument is a path. --wait and --remove-stale
// each take one path, exclude each other and the formats. --json may repeat but not alongside
// --prometheus, and a format still needs a path.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusCommandLines,
    testing::Values(
        Accepted({"/srv/a"}, "/srv/a"), Alone({"--help"}, Action::Help),
        Alone({"--version"}, Action::Version), Accepted({"--wait", "/srv/a"}, "/srv/a", true),
        Accepted({"--wait", "10", "/srv/a"}, "/srv/a", true, milliseconds(10000)),
        Accepted({"--wait", "0.25", "a"}, "a", true, milliseconds(250)),
        Accepted({"--wait=2.5", "a"}, "a", true, milliseconds(2500)),
        // A number with no path behind it is the path.
        Accepted({"--wait", "10"}, "10", true),
        Accepted({"--remove-stale", "a.startingapp"}, "a.startingapp", false, std::nullopt, true),
        Accepted({"--", "--help"}, "--help"), Accepted({"-"}, "-"),
        // Usage errors.
        Refused({}), Refused({"--help", "a"}), Refused({"--wait"}), Refused({"--wait=x", "a"}),
        Refused({"--wait=1.", "a"}), Refused({"--wait", "--remove-stale", "a"}),
        Refused({"--kill", "a"}),
        // Several paths, in their order, and the two formats for programs.
        Several({"a", "b", "a"}, {"a", "b", "a"}),
        Several({"--json", "a", "b"}, {"a", "b"}, StatusOptions::Format::Json),
        Several({"--prometheus", "dir"}, {"dir"}, StatusOptions::Format::Prometheus),
        Several({"--json", "--json", "--", "--x"}, {"--x"}, StatusOptions::Format::Json),
        Several({"a", "--json"}, {"a", "--json"}), Refused({"--json"}),
        Refused({"--json", "--prometheus", "a"}), Refused({"--wait", "a", "b"}),
        Refused({"--remove-stale", "a", "b"}), Refused({"--json", "--wait", "a"}),
        Refused({"--remove-stale", "--prometheus", "a"})));

TEST(StatusWaitLimits, KeepMillisecondsAndCapHugeNumbers) {
    // 1.9 ms becomes 1 ms: digits below a millisecond are dropped, not rounded.
    EXPECT_EQ(ParseStatusOptions({"--wait=0.0019", "a"}).waitLimit, milliseconds(1));
    // A value past 64 bits is capped at 10^12 ms instead of overflowing or being refused.
    EXPECT_EQ(ParseStatusOptions({"--wait=99999999999999999999", "a"}).waitLimit,
              milliseconds(1'000'000'000'000));
}

}  // namespace
}  // namespace marklaunch
