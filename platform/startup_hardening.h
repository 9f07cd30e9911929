// What the Windows launcher does first of all, before anything can load a DLL.
#pragma once

namespace marklaunch {

// Has this process load DLLs named without a path from System32 only, never from the launcher's
// own folder or the current folder, where the system has the call for it (Windows 8 and later;
// Vista and 7 with the update that added SetDefaultDllDirectories). The programs that the
// launcher starts search as they always do. Returns whether the restriction is in force.
bool LoadDllsFromSystem32Only();

}  // namespace marklaunch
