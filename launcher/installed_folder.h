#pragma once

#include <string>

namespace marklaunch {

// Whether a marker named after `executablePath` would be written into the folder that the package
// installs the launcher into (/usr/bin, given at build time as MARKLAUNCH_INSTALLED_FOLDER): the
// launcher started as the installed program itself, by its path or from PATH, rather than
// through a link of one's own elsewhere. The folders are compared as files (device and inode),
// so /bin/marklaunch counts too where /bin is a link to /usr/bin. False where the installed folder
// does not exist or `executablePath` names no folder.
bool IsInInstalledFolder(const std::string& executablePath);

// The installed program's path, for the message that says how to make a launcher of one's own.
std::string InstalledProgramPath();

}  // namespace marklaunch
