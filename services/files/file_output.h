// Numbered output files. A file number (0 to 32767) names at most one open file; the launcher
// writes its marker under number 1.
//
// Failures are recorded with RaiseError (see error_state.h):
//   64  the name is empty or, on Windows, holds '*' or '?'
//   52  the file number is negative; or, when writing, no file is open under it
//   55  a file is already open under the number (it is left untouched)
//   7   no memory for the table entry or the name
//   242 at close, the entry had already left the table
//   61  a write to a disk file wrote fewer bytes than asked (57 on a device)
//   70  a link in the file's place (access denied)
//   and the mapped system error of a failed CreateFileA, GetFileInformationByHandle,
//   SetFilePointer, SetEndOfFile, WriteFile or CloseHandle (a full disk gives 61); on Linux of
//   open, fcntl, flock, fstat, ftruncate, write, lseek or close (errno as its Windows code, see
//   errno_codes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marklaunch {

using FileNumber = std::int16_t;

// Opens the file for writing without sharing, creating it if needed. An existing file is emptied
// in place, so it keeps its attributes, creation time and security. On failure no handle stays
// open and the number stays free; a file that the open created stays on disk.
//
// A link in the file's place is neither followed nor written through: a symbolic link (on Windows
// any reparse point: junction, mount point) or a disk file with more than one hard link is
// refused with 70 and left as it was, with the file it links to.
//
// Windows: only the first 255 bytes of the path are used.
// Linux: the whole path is used (a longer one than the system takes fails with 75). Without
// sharing means an exclusive flock, which another open sees as in use (70); a regular file
// without the owner's write permission counts as read-only and is refused (70), even to root; a
// FIFO without a reader fails at once rather than waiting. Anything but a regular file is a
// device and is not emptied.
void OpenForOutput(FileNumber number, std::string_view path);

// How many bytes of the path OpenForOutput uses: on Windows its first 255 at most, on Linux all.
std::size_t OpenedPathBytes(std::string_view path);

// Writes the text's bytes as they are, then CR LF: exactly two writes, handed to the system at
// once, so other processes can read them as soon as this returns.
void WriteTextLine(FileNumber number, std::string_view text);

// Cuts the file at what was written, closes it and frees the number. Closing a number under which
// nothing is open does nothing and records nothing.
void CloseFile(FileNumber number);

}  // namespace marklaunch
