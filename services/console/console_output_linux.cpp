// The console on Linux is the terminal on standard output or standard error, else the controlling
// terminal, which the key wait reads in any case. The terminal does the
// placing itself: its automatic wrap at the right edge, its scroll at the bottom row, and its
// pending wrap after the last column, which is the owed scroll of a console screen buffer. No
// terminal setting is changed, so there is nothing to restore.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/signals_held.h"
#include "platform/unique_fd.h"
#include "services/console/console_output.h"
#include "services/console/terminal_text.h"

namespace marklaunch {

namespace {

// Light grey on black for the text (attribute 07h), then the terminal's own colours again.
constexpr char kTextColours[] = "\x1B[0;37;40m";
constexpr char kOwnColours[] = "\x1B[0m";
// CR first: after a text that filled the last column, the pending wrap is settled by the line
// feed alone, so the next row follows without a blank row between.
constexpr char kNewLine[] = "\r\n";
constexpr char kDiagnosticPrefix[] = "marklaunch: ";
constexpr char kControllingTerminal[] = "/dev/tty";

int g_consoleOut = -1;
// The controlling terminal, when it is the console: open for the life of the process, and never
// passed on to the program.
platform::UniqueFd g_controllingTerminal;
bool g_utf8 = false;
// NO_COLOR or a terminal without colours: the text in the terminal's own colours.
bool g_colours = true;

// Everything or as much as the file takes; the outcome is not reported, and a failed write (a
// closed pipe, a terminal gone) ends nothing.
void WriteAll(int file, std::string_view bytes) {
    // SIGTTOU held back for the length of a write: a terminal whose foreground is another process
    // group (the launcher in a background job, on a terminal with TOSTOP set) would stop the
    // launcher at its write, with the marker made and nothing started. Held back, the write goes
    // through.
    const platform::SignalsHeld stopHeld{SIGTTOU};
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void InitConsole() {
    if (::isatty(STDOUT_FILENO)) {
        g_consoleOut = STDOUT_FILENO;
    } else if (::isatty(STDERR_FILENO)) {
        g_consoleOut = STDERR_FILENO;
    } else {
        // Both streams go to files, but a terminal may still be there: the path and the messages
        // belong where the key wait reads, or the terminal would seem to hang with nothing shown.
        g_controllingTerminal.reset(::open(kControllingTerminal, O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!g_controllingTerminal) {
            return;  // no terminal at all: nothing is shown, and failures go to standard error
        }
        g_consoleOut = g_controllingTerminal.get();
    }
    // The locale only tells how to show text and read keys: whether the terminal takes UTF-8.
    // Loading it is a good part of a start, so only a launcher with a terminal does.
    std::setlocale(LC_CTYPE, "");
    g_utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    g_colours = ColoursWanted(std::getenv("NO_COLOR"), std::getenv("TERM"));
}

void PrintText(std::string_view text) {
    if (text.empty() || g_consoleOut < 0) {
        return;
    }
    try {
        // One write, so that nothing else on the terminal comes between the colours and the text.
        std::string bytes = g_colours ? kTextColours : "";
        bytes += RenderTerminalText(text, g_utf8);
        if (g_colours) {
            bytes += kOwnColours;
        }
        WriteAll(g_consoleOut, bytes);
    } catch (const std::bad_alloc&) {
        // Nothing shown rather than an exception out of a service.
    }
}

void PrintNewLine() {
    if (g_consoleOut >= 0) {
        WriteAll(g_consoleOut, kNewLine);
    }
}

void PrintLine(std::string_view text) {
    PrintText(text);
    PrintNewLine();
}

int ConsoleOut() {
    return g_consoleOut;
}

void WriteToConsole(std::string_view bytes) {
    if (g_consoleOut >= 0) {
        WriteAll(g_consoleOut, bytes);
    }
}

bool StandardErrorIsTheConsole() {
    if (g_consoleOut < 0 || !::isatty(STDERR_FILENO)) {
        return false;
    }
    struct stat console {};
    struct stat standardError {};
    return ::fstat(g_consoleOut, &console) == 0 && ::fstat(STDERR_FILENO, &standardError) == 0 &&
           console.st_rdev == standardError.st_rdev;
}

void PrintDiagnostic(std::string_view subject, std::string_view reason) {
    try {
        // A terminal on standard error is the console or another one; either way the locale that
        // InitConsole loaded for it applies.
        std::string line = kDiagnosticPrefix;
        line +=
            ::isatty(STDERR_FILENO) ? RenderTerminalText(subject, g_utf8) : std::string(subject);
        line += ": ";
        line += reason;
        line += '\n';
        WriteAll(STDERR_FILENO, line);
    } catch (const std::bad_alloc&) {
        // Nothing said rather than an exception out of a service.
    }
}

}  // namespace marklaunch
