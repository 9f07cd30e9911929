// Move-only owners of system handles. Each kind knows its own empty value and how it is closed:
// CreateFileA reports failure as INVALID_HANDLE_VALUE, CreateProcessA hands out handles that are
// null when absent, and a search handle is closed with FindClose, not CloseHandle.
#pragma once

#include <utility>

#include "platform/windows_calls.h"

namespace platform {

template <typename Traits>
class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value) : value_(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Empty(); }

    // Gives up ownership, for a caller that closes the handle itself and wants the result.
    Value release() { return std::exchange(value_, Traits::Empty()); }

    void reset(Value value = Traits::Empty()) {
        Value old = std::exchange(value_, value);
        if (old != Traits::Empty()) {
            Traits::Close(old);
        }
    }

private:
    Value value_ = Traits::Empty();
};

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
using UniqueFile = UniqueHandle<FileHandleTraits>;
// A process or thread handle as CreateProcessA returns it.
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
// A FindFirstFileA search.
using UniqueFind = UniqueHandle<FindHandleTraits>;

}  // namespace platform
