// The seams through which core code reads its host: the home folder, the clock and the user-defined agents.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vidav {

/// A process-wide value that may be replaced at run time from any thread: every read and write holds the
/// lock.
template <typename Value> class HostInput {
public:
    explicit HostInput(Value initial) : stored_(std::move(initial)) {}

    Value get() const {
        std::lock_guard lock(lock_);
        return stored_;
    }
    void set(Value value) {
        std::lock_guard lock(lock_);
        stored_ = std::move(value);
    }
    /// Runs `body` with the stored value under the lock (for read-then-fill).
    template <typename Body> decltype(auto) withLock(Body&& body) {
        std::lock_guard lock(lock_);
        return std::forward<Body>(body)(stored_);
    }

private:
    mutable std::mutex lock_;
    Value stored_;
};

/// The home folder of the first entry for `uid` in `text`, a password file ("name:password:uid:gid:comment:
/// home:shell" a line); absent when none is there or its home is empty.
std::optional<std::string> homeInPasswordFile(std::string_view text, unsigned long uid);

/// The home folder the machine's own password file ("/etc/passwd") gives the current user's numeric id, or
/// absent. Read as a file: the C library's name service would load its modules as shared libraries at run
/// time, which the statically linked bridge must not do where the machine's C library differs from the one it
/// was linked with. An account only a network directory knows has no home here.
std::optional<std::string> passwordDatabaseHome();

/// The user's home folder.
struct VidavHome {
    std::string path;             ///< exactly as given
    std::string standardizedPath; ///< tilde expanded, "." and ".." resolved, no trailing separator

    /// Computes standardizedPath from `path`.
    explicit VidavHome(std::string path);
    VidavHome(std::string path, std::string standardizedPath);

    bool operator==(const VidavHome&) const = default;

    /// The current user's home: $HOME when it names an absolute folder, else the password database's entry
    /// (else "/"), with its standard form.
    static VidavHome system();

    /// The home every reader uses. The first read with nothing set fixes the system home for later reads.
    static VidavHome current();
    /// Replaces the current home; absent makes the next read compute the system home again.
    static void setCurrent(std::optional<VidavHome> home);
};

/// The clock: a plain value wrapping a function that reads the time. Safe to call from any thread.
struct VidavClock {
    std::function<TimePoint()> read;

    TimePoint operator()() const { return read(); }

    static VidavClock system();
};

/// The stored definitions of the user-defined agents, as the bytes kept under "custom_cli_configs_v1".
using CustomCLIConfigsProvider = std::function<std::optional<std::string>()>;

/// The provider installed at the time of this call (one that yields nothing until the application installs
/// its own). The returned function calls it outside the lock, so a provider may itself read host inputs.
CustomCLIConfigsProvider customCLIConfigsProvider();
void setCustomCLIConfigsProvider(CustomCLIConfigsProvider provider);

} // namespace vidav
