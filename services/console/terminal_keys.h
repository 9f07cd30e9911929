// Key presses as a terminal sends them: how many bytes make one key, and the console event that
// the key stands for, so that the key text is the one KeyText gives on Windows. Pure: tested
// natively.
#pragma once

#include <string_view>

#include "services/console/key_classification.h"

namespace marklaunch {

// True when the bytes read so far are one whole key, false when the key goes on with the next
// byte. The reader waits only a short time for that byte: when none comes, what it has is the key
// (Esc alone, or Alt with '[' or 'O').
//
//   a, Ctrl+C (03h), any byte 80h and above in a locale that is not UTF-8   one byte
//   a character of 2 to 4 bytes in a UTF-8 locale                          up to its last byte, or
//                                                                          to a byte that cannot
//                                                                          continue it
//   ESC [ ... final byte 40h-7Eh (CSI: arrows, Home, F5 ESC [ 1 5 ~)       up to the final byte
//   ESC [ [ A to E (F1 to F5 of the Linux console)                         four bytes
//   ESC O P (SS3: F1 and the arrows in application mode)                   up to the final byte
//   ESC x (Alt with a key)                                                 two bytes
bool IsWholeKey(std::string_view bytes, bool utf8);

// How long the reader may wait for the next byte of a key that is not whole yet. A terminal sends
// an escape sequence's bytes at once and only a lone Esc is followed by nothing, so that wait is
// short. A character's lead byte in a UTF-8 locale is never a whole key: its continuation bytes
// may lag (a slow line, a busy machine) and are waited for much longer.
enum class KeyGap { kEscape, kCharacter };
KeyGap GapBeforeNextByte(std::string_view bytes, bool utf8);

// The event for one whole key: a plain byte is that character, with the scan code of its key on
// a US keyboard when it has one; ESC alone is Esc; ESC and a byte is Alt with that key; an escape
// sequence is the key without a character (cursor keys, Home, End, Insert, Delete, Page Up and
// Down, F1 to F12) or, when unknown, a key with neither character nor scan code.
ConsoleEvent TerminalKeyEvent(std::string_view bytes);

}  // namespace marklaunch
