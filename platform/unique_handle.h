// Owners of Windows handles. Each kind knows its own empty value and how it is closed:
// CreateFileA reports failure as INVALID_HANDLE_VALUE, CreateProcessA hands out handles that are
// null when absent, and a search handle is closed with FindClose, not CloseHandle.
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

// A file or device handle as CreateFileA returns it.
using UniqueFile = UniqueOwner<FileHandleTraits>;
// A process or thread handle as CreateProcessA returns it.
using UniqueKernelHandle = UniqueOwner<KernelHandleTraits>;
// A FindFirstFileA search.
using UniqueFind = UniqueOwner<FindHandleTraits>;

}  // namespace platform
