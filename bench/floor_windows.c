/* The floor of a launch through a marker on Windows: the work that any launcher of this kind must
 * do, in plain C and linked as marklaunch.exe is (statically, importing only Windows' own DLLs).
 * COM for the thread (CoInitialize, which loads user32 and ole32 as the launcher's does); its own
 * path; the marker beside it created and written with the command and the local date and time;
 * the marker's path shown on the console, as the launcher shows it; the program started and waited
 * for, answering the thread's messages; the marker deleted; the beep. No colours, no control
 * handler, no session window.
 *   floor.exe COMMAND... */
#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const char* Tail(const char* line) {
    if (*line == '"') {
        line = strchr(line + 1, '"');
        line = line ? line + 1 : "";
    } else {
        while (*line && *line != ' ' && *line != '\t') {
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    return line;
}

int main(void) {
    char marker[MAX_PATH + 16];
    char text[2 * MAX_PATH + 64];
    char command[2 * MAX_PATH];
    SYSTEMTIME now;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD written = 0;
    HANDLE file;
    int size;
    CoInitialize(NULL);
    const DWORD length = GetModuleFileNameA(NULL, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    strcpy(marker + length, ".startingapp");
    file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    snprintf(command, sizeof command, "%s", Tail(GetCommandLineA()));
    GetLocalTime(&now);
    size = snprintf(text, sizeof text, "%s\r\n%02u-%02u-%04u = %02u:%02u:%02u\r\n", command,
                    now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond);
    SetEndOfFile(file);
    WriteFile(file, text, (DWORD)size, &written, NULL);
    CloseHandle(file);
    {
        char line[MAX_PATH + 16];
        const int shown = snprintf(line, sizeof line, "%s\r\n", marker);
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)shown, &written, NULL);
    }
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) ==
               WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&message);
            }
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    DeleteFileA(marker);
    MessageBeep(MB_OK);
    CoUninitialize();
    ExitProcess(0);
}
