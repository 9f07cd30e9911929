// The launcher's console: set up once at start, then lines of text at the cursor.
//
// Windows: text is placed straight into the screen buffer's cells, never through the standard
// output stream: a redirected standard output captures nothing, and control bytes are shown as
// glyphs rather than obeyed. Each character shows as itself in the ANSI code page, the one of
// every path, whatever the console's output code page (UTF-8 included); only a text with
// double-byte characters (East Asian code pages) is written as bytes, which the console reads in
// its output code page. A character of two cells never starts in a row's last cell: it goes whole
// to the next row and leaves that cell blank.
// Linux: the console is the terminal on standard output, else on standard error, else the
// controlling terminal (/dev/tty), else there is none; a redirected stream is not written to.
// Control bytes are shown as visible glyphs (see RenderTerminalText), so no byte of a text is ever
// obeyed by the terminal.
//
// None of these operations records an error; where there is no console, they show nothing and go
// on.
#pragma once

#include <string_view>

#if defined(_WIN32)
#include "platform/windows_calls.h"
#endif

namespace marklaunch {

// Windows: takes ConsoleOut (standard output when it is a console, standard error otherwise);
// sets output mode 3 and input mode 0, which are never restored, so a child started later finds
// them too; gives the cursor a visible shape when the console reports none.
// Linux: takes ConsoleOut and reads from the locale (LC_CTYPE) whether the terminal takes UTF-8;
// changes no terminal setting.
// Called once, before anything is printed or read.
void InitConsole();

// Writes the text at the cursor with attribute 07h (light grey on black), each character in the
// cells its width takes (one; two for a wide East Asian character), wrapping at the right edge and
// scrolling at the bottom, and leaves the cursor behind the last character; a text that ends in
// the last column of the bottom row owes the scroll to what comes next. An empty text does
// nothing.
// Windows: the scroll is the console's own line feed on its bottom row (so that a terminal showing
// the console keeps the top row in its history), unless an application has turned processed output
// off; either way the new bottom row is blanks with attribute 07h.
void PrintText(std::string_view text);

// Moves the cursor to column 0 of the next row, scrolling on the last row.
void PrintNewLine();

// PrintText, then PrintNewLine; on Windows with fewer calls to the console (each is a round trip
// to the console's host): the buffer is read once, and the cursor is placed once, on the next row.
void PrintLine(std::string_view text);

#if defined(_WIN32)
// The console input handle ("CONIN$", whatever standard input is), opened at the first call;
// INVALID_HANDLE_VALUE when there is none.
HANDLE ConsoleIn();
#else
// The terminal's descriptor that text goes to, -1 when there is none (no terminal at all).
int ConsoleOut();

// The bytes as they are to the console, nothing without one. Like every write of the console,
// it never stops or ends the launcher: SIGTTOU is held back meanwhile (a background job may
// write to its terminal, TOSTOP or not), and a failed write is let go.
void WriteToConsole(std::string_view bytes);

// Whether standard error is the console's terminal, where a line on the console is read already.
bool StandardErrorIsTheConsole();

// "marklaunch: SUBJECT: REASON" and a line end on standard error, whether or not that is the
// console, as Linux tools report what they cannot do. On a terminal the subject's bytes are shown
// as PrintText shows them (RenderTerminalText), in the terminal's own colours; into a file or a
// pipe they go unchanged.
void PrintDiagnostic(std::string_view subject, std::string_view reason);
#endif

}  // namespace marklaunch
