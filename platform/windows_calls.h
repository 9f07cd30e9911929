// The one door from marklaunch to the operating system.
//
// Every system call that the launcher and its services make is listed here, in namespace `win`,
// under its Win32 name and always in its ANSI ("A") variant. Code outside platform/ calls
// `win::CreateFileA(...)` and never includes <windows.h>, so that a second implementation of these
// names (for a system that is not Windows) is new files under platform/, not edits elsewhere.
//
// The Win32 types (HANDLE, DWORD, SYSTEMTIME, INPUT_RECORD, ...) and constants (GENERIC_WRITE,
// INVALID_HANDLE_VALUE, ...) come through this header as well, under their usual names.
#pragma once

#if !defined(_WIN32)
#error "platform/windows_calls.h has only a Win32 implementation so far"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#undef UNICODE
#undef _UNICODE

#include <windows.h>
// After <windows.h>: <objbase.h> and <tlhelp32.h> need its types.
#include <objbase.h>
#include <tlhelp32.h>

namespace win {

// Process entry and exit, per-thread service state.
using ::CoInitialize;
using ::CoUninitialize;
using ::ExitProcess;
using ::GlobalAlloc;
using ::GlobalFree;
using ::TlsAlloc;
using ::TlsFree;
using ::TlsGetValue;
using ::TlsSetValue;

// Command line, executable path, local time.
using ::GetACP;
using ::GetCommandLineA;
using ::GetCurrentProcess;
using ::GetLocalTime;
using ::GetLongPathNameW;
using ::GetModuleFileNameA;
using ::GetModuleFileNameW;
using ::GetModuleHandleA;
using ::GetShortPathNameW;
using ::WideCharToMultiByte;

// Start-up hardening: calls that not every supported system has are looked up at run time.
using ::GetProcAddress;

// The services' locks.
using ::DeleteCriticalSection;
using ::EnterCriticalSection;
using ::InitializeCriticalSection;
using ::LeaveCriticalSection;

// Error mode and last error, for guarded calls.
using ::GetLastError;
using ::SetErrorMode;
using ::SetLastError;

// Files: output and deletion.
using ::CloseHandle;
using ::CreateFileA;
using ::DeleteFileA;
using ::FindClose;
using ::FindFirstFileA;
using ::FindNextFileA;
using ::GetFileInformationByHandle;
using ::GetFileType;
using ::SetEndOfFile;
using ::SetFilePointer;
using ::WriteFile;

// Console output, input and the beep.
using ::FillConsoleOutputAttribute;
using ::FillConsoleOutputCharacterA;
using ::GetConsoleCursorInfo;
using ::GetConsoleMode;
using ::GetConsoleScreenBufferInfo;
using ::GetStdHandle;
using ::IsDBCSLeadByteEx;
using ::MessageBeep;
using ::MultiByteToWideChar;
using ::PeekConsoleInputA;
using ::ReadConsoleInputA;
using ::ScrollConsoleScreenBufferA;
using ::SetConsoleCursorInfo;
using ::SetConsoleCursorPosition;
using ::SetConsoleMode;
using ::Sleep;
using ::WriteConsoleA;
using ::WriteConsoleOutputA;
using ::WriteConsoleOutputCharacterW;
using ::WriteConsoleOutputW;

// Child processes, and the console's control events while the launcher runs.
using ::CreateProcessA;
using ::SetConsoleCtrlHandler;

// marklaunch-status: the marker read and removed, the processes listed, opened and waited for.
using ::CreateToolhelp32Snapshot;
using ::GetCurrentProcessId;
using ::GetFullPathNameA;
using ::GetProcessTimes;
using ::GetSystemTimeAsFileTime;
using ::GetVolumeInformationA;
using ::GetVolumePathNameA;
using ::Module32First;
using ::OpenProcess;
using ::Process32First;
using ::Process32Next;
using ::ReadFile;
using ::WaitForMultipleObjects;
// ... and for many markers: their folders listed, their start times placed in the time zone.
using ::GetFileAttributesA;
using ::SystemTimeToFileTime;
using ::TzSpecificLocalTimeToSystemTime;

// The endings that come from outside (the console closed, the session's end): a hidden top-level
// window of the main thread, an event that tells when the marker is settled, and the launcher's
// place in the order in which the session's end reaches processes.
using ::CreateEventA;
using ::CreateWindowExA;
using ::DefWindowProcA;
using ::DestroyWindow;
using ::RegisterClassA;
using ::SetEvent;
using ::SetProcessShutdownParameters;
using ::UnregisterClassA;
using ::WaitForSingleObject;

// The thread's messages: its COM apartment's window must answer while the launcher waits.
using ::DispatchMessageA;
using ::MsgWaitForMultipleObjects;
using ::PeekMessageA;

}  // namespace win
