// Spawn attributes that start a child with no blocked signals and the given signals at their defaults.
#pragma once

#include <csignal>
#include <initializer_list>
#include <spawn.h>

namespace vidav {

/// Our processes ignore or catch signals a child must not inherit that way (SIGPIPE, the deadline's alarm,
/// termination), and a thread may have some blocked: a child we start sees the defaults, as if its own caller
/// had started it.
class SpawnSignals {
public:
    explicit SpawnSignals(std::initializer_list<int> toDefault) {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : toDefault)
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSignals() { posix_spawnattr_destroy(&attributes_); }

    /// The child leads a process group of its own, so that it and every helper it starts can be signalled
    /// together.
    void startNewProcessGroup() {
        short flags = 0;
        posix_spawnattr_getflags(&attributes_, &flags);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    SpawnSignals(const SpawnSignals&) = delete;
    SpawnSignals& operator=(const SpawnSignals&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace vidav
