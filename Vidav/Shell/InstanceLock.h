// One running application per user: a second one would take over the live socket and write the sessions
// file beside the first.
#pragma once

#include <filesystem>
#include <optional>

namespace vidav {

/// An exclusive lock on a file, held until the lock goes (or the process ends, whatever way it ends: the
/// system drops the lock with the last descriptor, so a crashed instance never blocks the next start).
class InstanceLock {
public:
    static constexpr const char* fileName = "vidav.lock";

    /// "vidav.lock" beside the sessions file.
    static std::filesystem::path standardPath();

    /// Takes the lock without waiting, creating the file and its folder (owner-only) when missing. Absent
    /// when another holder has it or the file cannot be opened; `heldElsewhere` tells the two apart.
    [[nodiscard]] static std::optional<InstanceLock> acquire(const std::filesystem::path& path,
                                                             bool* heldElsewhere = nullptr);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace vidav
