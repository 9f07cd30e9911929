// Process entry of marklaunch-status.exe.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marker/marker_path.h"
#include "platform/startup_hardening.h"
#include "platform/windows_calls.h"
#include "services/files/long_path.h"
#include "services/files/path_prefix.h"
#include "status/run_status.h"
#include "status/status_options.h"

namespace {

constexpr DWORD kPathBufferSize = 1024;
// File times on FAT volumes are kept to two seconds: a launcher's creation may lie up to that
// long after the time its marker shows as written.
constexpr marklaunch::WallMicroseconds kClockSlack = 2'000'000;

constexpr char kUsage[] =
    "Usage: marklaunch-status [--json | --prometheus] PATH...\n"
    "  or:  marklaunch-status [--wait [SECONDS] | --remove-stale] PATH\n"
    "  or:  marklaunch-status --help | /? | --version\n"
    "\n"
    "Tells whether the marker of a marklaunch launcher is live. PATH is the launcher\n"
    "(C:\\StartApp\\startapp1.exe), its marker (C:\\StartApp\\startapp1.exe.startingapp)\n"
    "or a folder: each *.startingapp in it, by name (a link there is reported, never\n"
    "followed). One line on standard output for each says the state, and the exit\n"
    "code:\n"
    "\n"
    "  0  running      a launcher of that path runs and keeps the marker\n"
    "  1  stale        the marker is there, but the launcher that wrote it has ended\n"
    "  3  not running  there is no marker\n"
    "  4  unknown      this user cannot see what would decide it\n"
    "\n"
    "  --json            one JSON object a line for each, in UTF-8, for programs\n"
    "  --prometheus      the textfile of a monitor's textfile collector\n"
    "  --wait [SECONDS]  wait while it runs, then answer 3 or 1; 124 when SECONDS\n"
    "                    (a number, may have a fraction) are over first\n"
    "  --remove-stale    delete the marker when, and only when, it is stale: 0 when\n"
    "                    it was removed, 3 when there was none, 1 when it was refused\n"
    "\n"
    "With several paths, or a folder, each line begins with the marker's path, and\n"
    "the exit code is 0 when every one runs, else that of the first that does not\n"
    "(a folder without markers: 3). Exit code 2 for a usage error.\n"
    "\n"
    "  marklaunch-status --prometheus C:\\StartApp > marklaunch.prom.tmp\n";

constexpr char kVersion[] = "marklaunch-status " MARKLAUNCH_VERSION "\n";

// The path as the launcher names its own, for a file or folder that exists: its short (8.3)
// names expanded; where the long form has a character that the ANSI code page lacks, the short
// form, the one name in bytes of such a folder; a "\\?\" prefix taken off where the plain path
// names the same file. Nothing when the system cannot tell (it does not exist).
std::optional<std::string> ExistingInLauncherForm(const std::string& full) {
    if (const std::optional<std::string> expanded = marklaunch::LongPathWithoutLoss(full)) {
        return marklaunch::WithoutNamespacePrefix(*expanded);
    }
    if (const std::optional<std::string> shortForm = marklaunch::ShortPathWithoutLoss(full)) {
        return marklaunch::WithoutNamespacePrefix(*shortForm);
    }
    return std::nullopt;
}

// The full path in the launcher's form. For a path that does not exist (a marker that is gone, a
// mistyped folder, a missing drive), its longest existing folder is put in that form and the rest
// kept as given. Each step looks at a strictly shorter part, so it ends.
std::string InLauncherForm(const std::string& full) {
    if (const std::optional<std::string> existing = ExistingInLauncherForm(full)) {
        return *existing;
    }
    for (std::size_t end = full.find_last_of('\\'); end != std::string::npos && end > 0;
         end = full.find_last_of('\\', end - 1)) {
        if (const std::optional<std::string> folder =
                ExistingInLauncherForm(full.substr(0, end + 1))) {
            return marklaunch::WithoutNamespacePrefix(
                (folder->ends_with('\\') ? folder->substr(0, folder->size() - 1) : *folder) +
                full.substr(end));
        }
    }
    return marklaunch::WithoutNamespacePrefix(full);
}

// The path made absolute as the launcher's own, in its form. A marker's path is its launcher's in
// that form with the suffix: where the folder's long name has no bytes, the launcher names its
// marker after the short form of its own path, never after the marker's own short name.
std::string LauncherStylePath(const std::string& given) {
    std::string full(kPathBufferSize, '\0');
    DWORD length = win::GetFullPathNameA(given.c_str(), kPathBufferSize, full.data(), nullptr);
    if (length == 0 || length >= kPathBufferSize) {
        return given;
    }
    full.resize(length);
    const std::string_view suffix = marklaunch::kMarkerSuffix;
    if (full.size() > suffix.size() && full.ends_with(suffix)) {
        return InLauncherForm(full.substr(0, full.size() - suffix.size())) + std::string(suffix);
    }
    return InLauncherForm(full);
}

// "/?" asks for the usage, as Windows programs answer it.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "/?") {
        arguments[0] = "--help";
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    marklaunch::LoadDllsFromSystem32Only();
    const marklaunch::StatusOptions options = marklaunch::ParseStatusOptions(Arguments(argc, argv));
    if (const std::optional<int> answered =
            marklaunch::AnswerWithoutStatus(options, kUsage, kVersion)) {
        return *answered;
    }
    if (options.format != marklaunch::StatusOptions::Format::Text) {
        // Lines for programs end in a line feed alone, as their readers expect: a textfile
        // collector would read a carriage return as part of the value.
        _setmode(_fileno(stdout), _O_BINARY);
    }
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
        paths.push_back(LauncherStylePath(path));
    }
    return marklaunch::RunStatus(options, paths, kClockSlack, stdout);
}
