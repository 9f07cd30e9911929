// The key wait on Linux reads the controlling terminal, not standard input, so it works when
// standard input is redirected. The terminal is switched to reading single keys without echo and
// without signal keys (Ctrl+C is a key, as on Windows), and every setting is put back before the
// wait returns, and also when a signal ends the launcher during the wait: a terminal left in that
// state is broken for the user's shell.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/signals_held.h"
#include "platform/unique_fd.h"
#include "services/console/console_output.h"
#include "services/console/key_classification.h"
#include "services/console/key_wait.h"
#include "services/console/terminal_keys.h"

namespace marklaunch {

namespace {

constexpr char kTerminal[] = "/dev/tty";
constexpr char kBell = '\a';
// How long the bytes of one key may lag behind each other. A terminal sends an escape sequence
// at once; only a lone Esc is followed by nothing, and it must not wait long to count. A
// character's continuation bytes always follow its lead byte, so their wait is long: a busy
// machine or a slow line must not split the character into a lone lead byte and stray bytes for
// the shell.
constexpr int kEscapeGapMilliseconds = 30;
constexpr int kCharacterGapMilliseconds = 1000;

int GapMilliseconds(KeyGap gap) {
    return gap == KeyGap::kCharacter ? kCharacterGapMilliseconds : kEscapeGapMilliseconds;
}

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler needs: plain globals, set before the handlers are installed.
int g_terminal = -1;
struct termios g_savedSettings {};

extern "C" void RestoreTerminalAndEnd(int signalNumber) {
    // tcsetattr, sigaction and raise are async-signal-safe.
    ::tcsetattr(g_terminal, TCSANOW, &g_savedSettings);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &fallback, nullptr);
    // Blocked while this handler runs: delivered, with its default effect, when it returns.
    ::raise(signalNumber);
}

// The signal handlers for the length of the wait; the dispositions before come back after. A
// signal that the launcher's caller had ignored stays ignored (as under nohup, where a terminal
// that goes away must not end the launcher): it cannot end the wait, and the wait's own end puts
// the terminal back.
class EndingSignalsRestoreTerminal {
public:
    EndingSignalsRestoreTerminal() {
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        for (int signalNumber : kEndingSignals) {
            sigaddset(&restore.sa_mask, signalNumber);
        }
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) {
                ::sigaction(kEndingSignals[i], &restore, nullptr);
            }
        }
    }
    ~EndingSignalsRestoreTerminal() {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }
    EndingSignalsRestoreTerminal(const EndingSignalsRestoreTerminal&) = delete;
    EndingSignalsRestoreTerminal& operator=(const EndingSignalsRestoreTerminal&) = delete;

private:
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

// The terminal in single-key mode from construction to the end of the scope.
class SingleKeyMode {
public:
    explicit SingleKeyMode(int terminal) : terminal_(terminal) {
        struct termios keys = g_savedSettings;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        // TCSANOW and no flush: a key typed while the program ran is still there to be read.
        ::tcsetattr(terminal_, TCSANOW, &keys);
    }
    ~SingleKeyMode() { ::tcsetattr(terminal_, TCSANOW, &g_savedSettings); }
    SingleKeyMode(const SingleKeyMode&) = delete;
    SingleKeyMode& operator=(const SingleKeyMode&) = delete;

private:
    int terminal_;
};

// One byte, waiting at most `milliseconds` (-1: without a limit); nothing when none came or the
// terminal is gone.
std::optional<char> ReadByte(int terminal, int milliseconds) {
    for (;;) {
        struct pollfd ready {
            terminal, POLLIN, 0
        };
        const int polled = ::poll(&ready, 1, milliseconds);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        char byte = 0;
        const ssize_t got = ::read(terminal, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            return std::nullopt;
        }
        return byte;
    }
}

// The console loads the locale only when it has a terminal to show text on; the key wait reads
// the terminal whatever the console found.
bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

// Reads keys until one counts; nothing when the terminal ends before.
std::optional<std::string> ReadKey(int terminal) {
    const bool utf8 = LocaleIsUtf8();
    for (;;) {
        std::optional<char> first = ReadByte(terminal, -1);
        if (!first) {
            return std::nullopt;
        }
        std::string bytes(1, *first);
        // Only the bytes of this key are read; whatever follows stays for the shell.
        while (!IsWholeKey(bytes, utf8)) {
            std::optional<char> next =
                ReadByte(terminal, GapMilliseconds(GapBeforeNextByte(bytes, utf8)));
            if (!next) {
                break;  // Esc alone, or a sequence cut short: the key is what came
            }
            bytes += *next;
        }
        if (std::optional<std::string> text = KeyText(TerminalKeyEvent(bytes))) {
            return text;
        }
    }
}

}  // namespace

std::string WaitForKey() {
    platform::UniqueFd terminal(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal || ::tcgetattr(terminal.get(), &g_savedSettings) != 0) {
        return {};  // no terminal: no key can ever come
    }
    // A background job gets no key: the terminal's keys are its foreground's, and a read or a
    // change of its settings would stop the launcher (SIGTTIN, SIGTTOU).
    if (::tcgetpgrp(terminal.get()) != ::getpgrp()) {
        return {};
    }
    g_terminal = terminal.get();
    std::optional<std::string> key;
    {
        // Should the launcher be put in the background during the wait, the read fails and the
        // settings are put back, instead of the launcher being stopped.
        const platform::SignalsHeld stopsHeld{SIGTTIN, SIGTTOU};
        EndingSignalsRestoreTerminal signals;
        SingleKeyMode mode(terminal.get());
        try {
            key = ReadKey(terminal.get());
        } catch (const std::bad_alloc&) {
            // Out of memory the wait ends, with the terminal put back all the same.
        }
    }
    g_terminal = -1;
    return key ? std::move(*key) : std::string{};
}

void SoundBeep() {
    WriteToConsole(std::string_view(&kBell, 1));
}

}  // namespace marklaunch
