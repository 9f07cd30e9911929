// planted.dll: records its own loading and does nothing else. Where a program finds it shows
// where the program's DLL search looks; the record, "NAME.loaded" beside the DLL, shows that a
// process loaded it even where no step of the test asked for it (a system DLL that loads another
// by its bare name).
#include "platform/windows_calls.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    char path[MAX_PATH + 16] = {};
    const DWORD length = ::GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return TRUE;
    }
    ::lstrcatA(path, ".loaded");
    const HANDLE record = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record != INVALID_HANDLE_VALUE) {
        char program[MAX_PATH + 1] = {};
        DWORD written = 0;
        ::WriteFile(record, program, ::GetModuleFileNameA(nullptr, program, MAX_PATH), &written,
                    nullptr);
        ::CloseHandle(record);
    }
    return TRUE;
}
