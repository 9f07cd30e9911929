#pragma once

#include <string>

namespace marklaunch {

// The full path of the running executable. Asks the system afresh at each call and records no
// error. Windows: "Naam kon niet worden bepaald" when the system gives none. Linux: empty when
// nothing can tell it, so that no marker is made under a made-up name.
//
// Windows: the long form of the path the system reports (asked for in wide text), whichever way
// the launcher was started: short (8.3) names expanded (GetLongPathNameW), then a "\\?\" prefix
// taken off where the plain path names the same file (WithoutNamespacePrefix). When the system
// cannot expand the path, or its long form is longer than 259 bytes or holds a character that the
// ANSI code page has no byte form of, the path exactly as the system reported it; when that too
// holds such a character, its short form; when there is none, empty, so that no marker is made
// under the best-fit name of another folder. A path the system had to cut to its 260-byte buffer
// is used as cut (259 or 260 bytes).
// Linux: the name the program was started under (argv[0]; without a slash, the first match on
// PATH), made absolute against the current folder by its text alone, so that a symbolic link,
// hard link or copy gives its own name. That name counts only when it is the running program's
// file (same device and inode); otherwise the program file with its links resolved. Without
// /proc, the path handed to execve (AT_EXECFN) stands for the running program's file. No length
// limit of its own: a name too long for the system is returned as it is (opening the marker then
// fails), and a current folder too deep for the system to tell gives empty.
std::string GetExecutablePath();

}  // namespace marklaunch
