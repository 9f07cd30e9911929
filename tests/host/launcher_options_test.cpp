/*
 * Checks that the launcher's own arguments are read the way env reads its own. An argument list
 * yields help, version, a missing command, an invalid option with the exact message, or a run
 * whose command begins at a given index.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher_options.h"

namespace marklaunch {
namespace {

using Action = LauncherOptions::Action;

// The problem text is compared on every row, so every row except a refusal expects it to be empty.
// commandStart is compared only for Run.
struct LauncherOptionsCase {
    std::vector<std::string_view> arguments;
    Action action;
    std::size_t commandStart;  // Run only
    std::string problem;       // InvalidOption only
};

void PrintTo(const LauncherOptionsCase& c, std::ostream* out) {
    for (const std::string_view argument : c.arguments) {
        *out << "[" << argument << "]";
    }
}

class LauncherCommandLines : public testing::TestWithParam<LauncherOptionsCase> {};

TEST_P(LauncherCommandLines, AreReadAsEnvReadsItsOwn) {
    const LauncherOptionsCase& c = GetParam();
    const LauncherOptions options = ParseLauncherOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.problem, c.problem);
    if (c.action == Action::Run) {
        EXPECT_EQ(options.commandStart, c.commandStart);
    }
}

LauncherOptionsCase Runs(std::vector<std::string_view> arguments, std::size_t start) {
    return {std::move(arguments), Action::Run, start, ""};
}

// Answers and Refuses store 0 as the start; it is never compared for them.
LauncherOptionsCase Answers(std::vector<std::string_view> arguments, Action action) {
    return {std::move(arguments), action, 0, ""};
}

LauncherOptionsCase Refuses(std::vector<std::string_view> arguments, std::string problem) {
    return {std::move(arguments), Action::InvalidOption, 0, std::move(problem)};
}

// "sleep --help" runs from index 0, because the first operand ends option reading. In "-- -h x",
// "--" ends the options and the command starts at index 1. "--" with nothing after it is a missing
// command. "--he=x" is reported under the full name, "--help".
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherCommandLines,
    testing::Values(
        Runs({"sleep", "1"}, 0), Runs({"sleep", "--help"}, 0), Runs({"./-h"}, 0),
        // A lone "-" is an operand, as getopt leaves it.
        Runs({"-"}, 0), Runs({"--", "-h", "x"}, 1), Runs({"--", "--"}, 1),
        Runs({"--", "--help"}, 1), Answers({"--help"}, Action::Help),
        Answers({"--version"}, Action::Version),
        // Whatever follows the option, as env answers it.
        Answers({"--help", "me"}, Action::Help), Answers({"--version", "--help"}, Action::Version),
        // An unambiguous start of a long option's name is that option.
        Answers({"--he"}, Action::Help), Answers({"--v"}, Action::Version),
        Answers({}, Action::MissingCommand), Answers({"--"}, Action::MissingCommand),
        Refuses({"-h"}, "invalid option -- 'h'"), Refuses({"-xyz", "a"}, "invalid option -- 'x'"),
        Refuses({"-V"}, "invalid option -- 'V'"), Refuses({"--foo"}, "unrecognized option '--foo'"),
        Refuses({"--helpme"}, "unrecognized option '--helpme'"),
        Refuses({"--=x"}, "unrecognized option '--=x'"),
        Refuses({"--help=x"}, "option '--help' doesn't allow an argument"),
        Refuses({"--he=x"}, "option '--help' doesn't allow an argument"),
        Refuses({"---"}, "unrecognized option '---'")));

}  // namespace
}  // namespace marklaunch
