// Starting an application as a child process in the launcher's own console.
#pragma once

#include <cstdint>
#include <string_view>

namespace marklaunch {

// Bits 0 to 14 of the option word: the show state of the child's first window.
inline constexpr std::uint16_t kShowStateMask = 0x7FFF;
// Bit 15: wait until the child has ended.
inline constexpr std::uint16_t kWaitForEnd = 0x8000;

// Starts the command with the launcher's environment, current folder, inheritable handles and
// console. With kWaitForEnd it blocks, without a time limit and without using the processor, until
// that process (not the ones it starts) has ended; only Linux collects the child's exit status.
// Returns the child's process identifier, or 0 when the system refuses the start; the refusal is
// recorded with RaiseError as the mapped system error.
//
// Windows: the command is given exactly as it is (nothing added, removed or quoted; the system
// finds the program from its first token), with the show state of the option word. The wait
// handles the thread's window messages, so that the launcher's COM apartment keeps answering. The
// child starts without the ignore flag of Ctrl+C (the launcher's own answer to the console's
// control events is a handler routine, OutsideEndings, which is not handed on).
// Linux: the command is split into arguments by the Windows rules (SplitArguments), so that a
// tail made by QuoteArguments gives back the very arguments it was made of, without any cut;
// the program is found as execvp finds it, and no shell is involved. The show state has no
// meaning. The child gets back the dispositions that the launcher found (the signals it took over
// in TakeTerminationSignals at their default, the ignored ones ignored) and an empty signal mask,
// and shares the launcher's process group and terminal. A refused start is also told on standard
// error, as Linux tools tell it (PrintDiagnostic: the program's name and the system's text for the
// reason). An empty command starts nothing and records 53, as a missing program does. An ending
// signal that came since TakeTerminationSignals means that nothing is started and nothing is
// recorded.
std::uint32_t RunAndWait(std::string_view command, std::uint16_t options);

// The launcher's exit code after RunAndWait, from the number RunAndWait recorded (0: none).
// Windows: 0 whatever was recorded; neither the start nor the application's end is reported.
// Linux: what the shells and env end with for a command they cannot run: 127 when the program was
// not found (53), 126 when it was found but could not be started (any other number); once it was
// started, the application's own exit status, or 128 + N when signal N killed it (0 when its end
// could not be seen).
int ExitCodeOfStart(std::uint8_t recorded);

// The launcher's exit code when nothing was started because the marker could not be created.
// Windows: 0. Linux: 125, the code of a launcher's own failure, apart from the application's.
int ExitCodeWithoutStart();

// The last step of a run, once the marker is deleted and the messages are done: ends the launcher
// as the run asks, or returns.
// Windows: returns.
// Linux: the first of these that applies ends the launcher by a signal, its default effect
// restored: the first SIGTERM or SIGHUP passed on to an application that then died by a signal;
// the first ending signal that came while no application ran (before the start, after the end);
// the SIGINT or SIGQUIT that ended the application (not one that the launcher found ignored), so
// that a shell loop around it stops at the first Ctrl+C. An application that exited by itself
// after a passed-on signal leaves its own exit status, as ExitCodeOfStart gives it.
void EndAsTheRunEnded();

#if defined(_WIN32)
// For a caller inside RunAndWait's wait on the same thread (a window procedure that the wait
// runs): waits at most limitMs, without handling messages, for the process that the wait is for.
// True when it has ended, or when no wait is under way (nothing started yet, or its end seen).
bool AwaitApplicationEnd(std::uint32_t limitMs);
#else
// Called once, before the marker is opened: from then on SIGINT, SIGQUIT, SIGTERM and SIGHUP no
// longer end the launcher at once, and SIGPIPE never does (a failed write is a failed write).
// While the application runs, SIGTERM and SIGHUP are passed on to it (a hangup that it had
// itself, from the same cause, is not passed on a second time) and SIGINT and SIGQUIT are left to
// it; at any other moment each of the four is kept for EndAsTheRunEnded, and one that comes before
// the start means that RunAndWait starts nothing. Those that the launcher found ignored stay
// ignored, for it and for the application (as under nohup).
void TakeTerminationSignals();
#endif

}  // namespace marklaunch
