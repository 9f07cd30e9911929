#include "launcher/launcher_options.h"

#include <array>

namespace marklaunch {

namespace {

using Action = LauncherOptions::Action;

struct LongOption {
    std::string_view name;
    Action action;
};

constexpr std::array<LongOption, 2> kLongOptions = {{
    {"--help", Action::Help},
    {"--version", Action::Version},
}};

LauncherOptions Invalid(std::string problem) {
    LauncherOptions options;
    options.action = Action::InvalidOption;
    options.problem = std::move(problem);
    return options;
}

// A long option by its full name or by a start that only one name has, as getopt_long takes it.
LauncherOptions LongOptionNamed(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view given = argument.substr(0, equals);
    const LongOption* found = nullptr;
    // The two names differ in their first letter, so any start of one ("--h") is unambiguous;
    // "--=x" names no option at all.
    for (const LongOption& option : kLongOptions) {
        if (given.size() > 2 && option.name.starts_with(given)) {
            found = &option;
        }
    }
    if (found == nullptr) {
        return Invalid("unrecognized option '" + std::string(argument) + "'");
    }
    if (equals != std::string_view::npos) {
        return Invalid("option '" + std::string(found->name) + "' doesn't allow an argument");
    }
    LauncherOptions options;
    options.action = found->action;
    return options;
}

}  // namespace

LauncherOptions ParseLauncherOptions(const std::vector<std::string_view>& arguments) {
    LauncherOptions options;
    if (arguments.empty()) {
        return options;
    }
    const std::string_view first = arguments.front();
    if (first == "--") {
        if (arguments.size() > 1) {
            options.action = Action::Run;
            options.commandStart = 1;
        }
        return options;
    }
    if (first.starts_with("--")) {
        return LongOptionNamed(first);
    }
    if (first.starts_with("-") && first != "-") {
        return Invalid("invalid option -- '" + std::string(1, first[1]) + "'");
    }
    options.action = Action::Run;
    return options;
}

}  // namespace marklaunch
