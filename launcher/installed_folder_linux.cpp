// The package installs the launcher into a folder that no user may write to and that no run should
// fill with markers: that folder is known when the launcher is built, as the package's layout is.
#include <sys/stat.h>

#include "launcher/installed_folder.h"

#ifndef MARKLAUNCH_INSTALLED_FOLDER
#error "MARKLAUNCH_INSTALLED_FOLDER: the folder the package installs marklaunch into"
#endif

namespace marklaunch {

bool IsInInstalledFolder(const std::string& executablePath) {
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string folder = slash == 0 ? "/" : executablePath.substr(0, slash);
    struct stat installed {};
    struct stat beside {};
    return ::stat(MARKLAUNCH_INSTALLED_FOLDER, &installed) == 0 &&
           ::stat(folder.c_str(), &beside) == 0 && installed.st_dev == beside.st_dev &&
           installed.st_ino == beside.st_ino;
}

std::string InstalledProgramPath() {
    return MARKLAUNCH_INSTALLED_FOLDER "/marklaunch";
}

}  // namespace marklaunch
