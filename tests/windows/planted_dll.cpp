// planted.dll: does nothing when loaded. Where a program finds it shows where the program's DLL
// search looks.
#include "platform/windows_calls.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
