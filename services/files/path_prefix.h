// How the Windows launcher takes the "\\?\" prefix off its own path. Pure: tested natively.
#pragma once

#include <string>
#include <string_view>

namespace marklaunch {

// The path without the "\\?\" prefix that a process started through such a path is told its
// own path with: before a drive path the prefix goes, and "\\?\UNC\server\share" becomes
// "\\server\share". The prefix stays where taking it off would name another file or none: before
// anything else (a volume name, a device), and before a path that Windows would read differently
// without it, since only the prefix keeps names ending in a dot or a blank, "." and ".." folders,
// empty names, '/' and names of devices (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any
// extension) as they are.
//
//   \\?\C:\Tools\run.exe              ->  C:\Tools\run.exe
//   \\?\UNC\server\share\run.exe      ->  \\server\share\run.exe
//   C:\Tools\run.exe                  ->  C:\Tools\run.exe
//   \\?\C:\Tools.\run.exe             ->  \\?\C:\Tools.\run.exe
//   \\?\C:\Tools\con.exe              ->  \\?\C:\Tools\con.exe
//   \\?\Volume{...}\Tools\run.exe     ->  \\?\Volume{...}\Tools\run.exe
std::string WithoutNamespacePrefix(std::string_view path);

}  // namespace marklaunch
