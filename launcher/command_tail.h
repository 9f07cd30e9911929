// The command of the application to start: everything on the launcher's own command line behind
// the launcher's own name.
#pragma once

#include <string>

namespace marklaunch {

// Returns where the command tail begins in a NUL-terminated command line; never reads past the
// NUL.
//
//   "C:\Tools\run.exe" notepad.exe a.txt   ->  notepad.exe a.txt   quoted name: blanks after the
//                                                                  closing quote are skipped
//   "C:\Tools\run.exe"<TAB>app.exe         ->  <TAB>app.exe        never a tab
//   "C:\Tools\run.exe"app.exe -v           ->  app.exe -v
//   "  app.exe /s                          ->  app.exe /s          a leading blank: empty name
//   run.exe  app.exe /s                    ->  app.exe /s          unquoted name ends at a byte of
//   run.exe<TAB>app.exe                    ->  <TAB>app.exe        20h or less; only blanks are
//   ru"n.exe app.exe                       ->  app.exe             skipped, a control byte stays
//
// A command line that is empty, or whose opening quote is never closed, has an empty tail.
const char* SkipProgramName(const char* commandLine);

// Fixes the tail position once at process start, before GetCommandTail is used. The command line
// must stay in place for the life of the process, as the system's own does. Linux has no command
// line: there the tail is the launcher's arguments quoted by QuoteArguments (argument_rules.h).
void SetCommandTailPosition(const char* tailPosition);

// A copy of the bytes from the tail position up to the NUL, unchanged; may be empty.
std::string GetCommandTail();

}  // namespace marklaunch
