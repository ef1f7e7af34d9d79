// Whether the virtual machine the desktop chat app runs its Virare agent mode in is up: a process of the
// other desktop's virtualization framework holding Virare's root file-system image open. That framework does
// not exist here, so on this desktop the answer is always "not running"; the rules still hold for whatever
// process table the probe is given.
#pragma once

#include "Vidav/Jump/HostResolution.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The machine seen running.
struct VirareVMPresence {
    /// When the image was last written; the time of the check when that cannot be read.
    TimePoint rootfsModifiedAt;

    bool operator==(const VirareVMPresence&) const = default;
};

/// The source of the machine's presence; tests stand in for the process table.
class VirareVMProbe {
public:
    virtual ~VirareVMProbe() = default;
    /// Absent while the machine is not running.
    virtual std::optional<VirareVMPresence> currentPresence() const = 0;
};

namespace VirareVMPaths {

/// The image's path below the chat app's support folder, and how an open file is known as the image.
inline constexpr std::string_view rootfsSuffix = "vm_bundles/claudevm.bundle/rootfs.img";

/// The image in the chat app's support folder.
std::string rootfsPath();

/// Whether any of the paths ends with `rootfsSuffix`.
bool indicatesVirareVM(const std::vector<std::string>& paths);

} // namespace VirareVMPaths

class SystemVirareVMProbe final : public VirareVMProbe {
public:
    using Snapshot = std::function<std::vector<HostResolution::ProcessEntry>()>;

    /// The command-name prefix the process table is filtered by: the machine host's name cut to the
    /// kernel's 15 characters of a command name, so the filter can match at all.
    static std::string_view vmHostCommPrefix();

    /// Whether the process has the image open, by its open files (another user's process, or one that is
    /// gone, holds nothing).
    static bool holdsVirareRootfs(std::int32_t pid);

    /// The image in the support folder, the processes of `vmHostCommPrefix()`, and the system clock.
    SystemVirareVMProbe();
    SystemVirareVMProbe(std::string rootfsPath, Snapshot processSnapshot,
                        VidavClock clock = VidavClock::system(),
                        std::function<bool(std::int32_t)> holdsRootfs = holdsVirareRootfs);

    const std::string& rootfsPath() const { return rootfsPath_; }

    /// From cheap to costly: no image on disk looks at no process; then only the machine host's processes
    /// are asked for their open files, in snapshot order, until one holds the image.
    std::optional<VirareVMPresence> currentPresence() const override;

private:
    std::string rootfsPath_;
    Snapshot processSnapshot_;
    VidavClock clock_;
    std::function<bool(std::int32_t)> holdsRootfs_;
};

} // namespace vidav
