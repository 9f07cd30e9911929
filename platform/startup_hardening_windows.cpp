// The launcher's folder must be writable by the users who start it, since the marker is created
// there, so anyone of them can put a DLL in it. The exe imports only DLLs that the system always
// takes from System32, but system DLLs load further DLLs by bare name while the launcher runs
// (CoInitialize, MessageBeep and CreateProcessA do), and by default such a name is looked for in
// the exe's folder first: a DLL planted there would run inside the launcher of every user.
#include "platform/startup_hardening.h"

#include "platform/windows_calls.h"

namespace marklaunch {

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32. Only System32: the launcher needs no DLL but the system's own, so
// neither its folder nor any other is searched. The XP API level that the build is held to has no
// name for it.
constexpr DWORD kSearchSystem32Only = 0x00000800;

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

}  // namespace

bool LoadDllsFromSystem32Only() {
    // Looked up, not imported: XP, and Vista and 7 without the update, lack the function, and an
    // import that the system lacks keeps the exe from starting at all. Kernel32 is always loaded.
    const HMODULE kernel32 = win::GetModuleHandleA("kernel32.dll");
    const FARPROC found =
        kernel32 == nullptr ? nullptr : win::GetProcAddress(kernel32, "SetDefaultDllDirectories");
    if (found == nullptr) {
        // There the search stays as it was. SetDllDirectoryA("") is no substitute: it keeps the
        // exe's folder first and is inherited by the started application, changing its search.
        return false;
    }
    // Through the function type without parameters, which converts to any other without a warning.
    const auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(found));
    // This process only: the application started later still finds the DLLs beside itself.
    return setDefaultDllDirectories(kSearchSystem32Only) != FALSE;
}

}  // namespace marklaunch
