// A move-only owner of one system handle, for every system. Traits give the handle's type, its
// empty value and how it is closed, since systems and even calls disagree on those.
#pragma once

#include <utility>

namespace platform {

template <typename Traits>
class UniqueOwner {
public:
    using Value = typename Traits::Value;

    UniqueOwner() = default;
    explicit UniqueOwner(Value value) : value_(value) {}
    UniqueOwner(UniqueOwner&& other) noexcept : value_(other.release()) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;
    ~UniqueOwner() { reset(); }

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

}  // namespace platform
