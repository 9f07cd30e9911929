// Deleting what a name designates.
#pragma once

#include <string_view>

namespace marklaunch {

// Windows: deletes the plain files that the name matches; the name may hold '*' and '?', and a name
// ending in '\', '/' or ':' means every file in that folder. Folders, hidden and system files are
// passed over. Matches are deleted in the order the system lists them, up to the first deletion
// that fails. Only the first 255 bytes of the name are used, as when a file is opened.
//
// Records with RaiseError: 53 when nothing matches, 76 when the folder does not exist, 70 when a
// match is read-only or held open by another process, and the mapped system error of any other
// failed search or deletion.
//
// Linux: deletes exactly the one file the name designates, whatever bytes it holds: '*', '?' and
// a trailing '/' mean nothing special, and the whole name is used. A symbolic link is deleted
// itself. A folder is passed over. Records 53 when the file does not exist, 76 when its folder
// does not, 70 when the file has no write permission for its owner (it stays, as a read-only file
// does on Windows) or the folder refuses the deletion, and the mapped errno of any other failure.
//
// An empty name does nothing and records nothing.
void DeleteFiles(std::string_view name);

}  // namespace marklaunch
