// Waiting for a key on the console, and the beep.
#pragma once

#include <string>

namespace marklaunch {

// Returns once a key press is waiting on the console (see KeyText for which events count and
// the text they give). Nothing is flushed first: a key typed earlier counts. Without console input
// no key can ever come, and the wait returns an empty text at once.
//
// Windows: looks every millisecond, and handles the thread's window messages before each look, so
// that the launcher's COM apartment keeps answering; events that do not count are removed one after
// the other without sleeping. The key's event is removed with every event in front of it; later
// events, such as the key's release, stay.
// Linux: reads the controlling terminal (/dev/tty), whatever standard input is, one key's bytes
// and no more (see IsWholeKey: an escape sequence or a UTF-8 character is one key), blocking in
// the system. For the wait the terminal gives single keys without echo, and Ctrl+C, Ctrl+Z and
// Ctrl+S are keys; its settings are put back exactly before the wait returns, and before the
// launcher ends when SIGINT, SIGTERM, SIGHUP or SIGQUIT arrive during the wait. Those of the four
// that the launcher found ignored stay ignored; a terminal that goes away ends the wait. A
// launcher that is not in the terminal's foreground process group (a background job) gets no key
// and returns at once; the terminal never stops it (SIGTTIN and SIGTTOU are held back).
std::string WaitForKey();

// Windows: the system's default beep; returns without waiting for the sound.
// Linux: the BEL byte to the terminal that text goes to; nothing without one.
void SoundBeep();

}  // namespace marklaunch
