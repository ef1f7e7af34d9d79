// A port: the few calls one part needs of another, held as a pointer to the provider behind it. The state
// builds its parts in order and ends them in the reverse order, so a part may hold ports into parts that end
// before it (a port bound after construction points at a part built later). Nothing may call such a port
// once its provider is gone: Debug builds check it, as a `Port` remembers its provider's lifetime and aborts
// when it is used after the provider ended, instead of reading freed memory. Release builds keep a plain
// pointer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace vidav {

/// The base of every port interface: in Debug builds it carries the lifetime its ports check. Inherited
/// virtually, so a provider of several ports (or of a port built on another) has one lifetime.
class PortProvider {
public:
#ifndef NDEBUG
    /// Ends when the provider does.
    std::weak_ptr<const void> portLifetime() const {
        return lifetime_;
    }
#endif

protected:
    PortProvider() = default;
    // A copy is a provider of its own, with a lifetime of its own.
    PortProvider(const PortProvider&) {}
    PortProvider& operator=(const PortProvider&) {
        return *this;
    }
    ~PortProvider() = default;

private:
#ifndef NDEBUG
    std::shared_ptr<const char> lifetime_ = std::make_shared<const char>();
#endif
};

/// A pointer to a port's provider, or null. Reads as the pointer it holds.
template <typename T> class Port {
public:
    Port() = default;
    Port(std::nullptr_t) {}
    Port(T* provider) : provider_(provider) {
        static_assert(std::is_base_of_v<PortProvider, std::remove_cv_t<T>>,
                      "a port's interface derives from PortProvider");
#ifndef NDEBUG
        if (provider_ != nullptr)
            lifetime_ = static_cast<const PortProvider*>(provider_)->portLifetime();
#endif
    }

    T* get() const {
#ifndef NDEBUG
        if (provider_ != nullptr && lifetime_.expired()) {
            std::fprintf(stderr, "a port was called after its provider had gone\n");
            std::abort();
        }
#endif
        return provider_;
    }
    T* operator->() const {
        return get();
    }
    T& operator*() const {
        return *get();
    }
    operator T*() const {
        return get();
    }

private:
    T* provider_ = nullptr;
#ifndef NDEBUG
    std::weak_ptr<const void> lifetime_;
#endif
};

} // namespace vidav
