// Owners of Windows handles. Each kind knows its own empty value and how it is closed:
// CreateFileA reports failure as INVALID_HANDLE_VALUE, CreateProcessA hands out handles that are
// null when absent, a search handle is closed with FindClose, not CloseHandle, and windows and
// window classes have calls of their own.
#pragma once

#include "platform/unique_owner.h"
#include "platform/windows_calls.h"

namespace platform {

struct FileHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Value value) { win::CloseHandle(value); }
};

struct KernelHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return nullptr; }
    static void Close(Value value) { win::CloseHandle(value); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Value value) { win::FindClose(value); }
};

// A window, destroyed by the thread that made it (DestroyWindow refuses any other).
struct WindowTraits {
    using Value = HWND;
    static Value Empty() { return nullptr; }
    static void Close(Value value) { win::DestroyWindow(value); }
};

// A window class that the exe registered for itself, known by the atom RegisterClassA gave.
struct ExeWindowClassTraits {
    using Value = ATOM;
    static Value Empty() { return 0; }
    static void Close(Value value) {
        win::UnregisterClassA(MAKEINTATOM(value), win::GetModuleHandleA(nullptr));
    }
};

// A file or device handle as CreateFileA returns it.
using UniqueFile = UniqueOwner<FileHandleTraits>;
// A process or thread handle as CreateProcessA returns it; also a thread of CreateThread and an
// event of CreateEventA, both null on failure.
using UniqueKernelHandle = UniqueOwner<KernelHandleTraits>;
// A FindFirstFileA search.
using UniqueFind = UniqueOwner<FindHandleTraits>;
// A window made with CreateWindowExA, and the class it was made of; the window goes first.
using UniqueWindow = UniqueOwner<WindowTraits>;
using UniqueExeWindowClass = UniqueOwner<ExeWindowClassTraits>;

}  // namespace platform
