#include "Vidav/Claudechat/VirareVMProbe.h"

#include "Vidav/Claudechat/ClaudechatFolders.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <sys/stat.h>

#include <algorithm>

namespace vidav {
namespace {

constexpr std::string_view virareVMHostName = "com.apple.Virtualization.VirtualMachine";
constexpr std::string_view virtualizationFrameworkMark = "Virtualization.framework";
/// The kernel keeps 15 characters of a command name.
constexpr std::size_t kernelCommandNameLength = 15;

bool isVirareVMHost(const HostResolution::ProcessEntry& entry) {
    const std::string_view path = entry.executablePath;
    return path.find(virtualizationFrameworkMark) != std::string_view::npos &&
           path.ends_with(virareVMHostName);
}

} // namespace

namespace VirareVMPaths {

std::string rootfsPath() {
    return ClaudechatFolders::supportFolder() + "/" + std::string(rootfsSuffix);
}

bool indicatesVirareVM(const std::vector<std::string>& paths) {
    return std::ranges::any_of(paths, [](const std::string& path) { return path.ends_with(rootfsSuffix); });
}

} // namespace VirareVMPaths

std::string_view SystemVirareVMProbe::vmHostCommPrefix() {
    return virareVMHostName.substr(0, kernelCommandNameLength);
}

bool SystemVirareVMProbe::holdsVirareRootfs(std::int32_t pid) {
    return VirareVMPaths::indicatesVirareVM(ProcessInfo::openFilePaths(pid));
}

SystemVirareVMProbe::SystemVirareVMProbe()
    : SystemVirareVMProbe(VirareVMPaths::rootfsPath(),
                          [] { return HostResolution::processSnapshot(vmHostCommPrefix()); }) {}

SystemVirareVMProbe::SystemVirareVMProbe(std::string rootfsPath, Snapshot processSnapshot, VidavClock clock,
                                         std::function<bool(std::int32_t)> holdsRootfs)
    : rootfsPath_(std::move(rootfsPath)), processSnapshot_(std::move(processSnapshot)),
      clock_(std::move(clock)), holdsRootfs_(std::move(holdsRootfs)) {}

std::optional<VirareVMPresence> SystemVirareVMProbe::currentPresence() const {
    struct stat status {};
    if (::lstat(rootfsPath_.c_str(), &status) != 0)
        return std::nullopt;
    const auto snapshot = processSnapshot_();
    const bool held = std::ranges::any_of(snapshot, [&](const HostResolution::ProcessEntry& entry) {
        return isVirareVMHost(entry) && holdsRootfs_(entry.pid);
    });
    if (!held)
        return std::nullopt;
    // The image may have gone or changed since the first look: its date is read now.
    return VirareVMPresence{StoreReads::modificationTime(rootfsPath_).value_or(clock_())};
}

} // namespace vidav
