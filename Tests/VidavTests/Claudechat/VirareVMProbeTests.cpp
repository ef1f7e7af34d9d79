// Whether the Virare machine runs: a real child process holding a real image open, seen through its open
// files, with the process table and the clock given.
#include "Vidav/Claudechat/VirareVMProbe.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

extern char** environ;

namespace vidav {
namespace {

namespace fs = std::filesystem;
using HostResolution::ProcessEntry;

const std::string virareVMHostPath =
    "/System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices/"
    "com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS/"
    "com.apple.Virtualization.VirtualMachine";
const TimePoint vmCheckedAt = TimePoint(std::chrono::seconds(1'900'000'000));

/// A sleeping child that holds `path` open on its descriptor 3; killed and reaped at the end.
class OpenFileHolder {
public:
    explicit OpenFileHolder(const fs::path& path) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 3, path.c_str(), O_RDONLY, 0);
        char sleep[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        if (::posix_spawn(&pid_, sleep, &actions, nullptr, argv, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~OpenFileHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OpenFileHolder(const OpenFileHolder&) = delete;
    OpenFileHolder& operator=(const OpenFileHolder&) = delete;

    std::int32_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

class VirareVMProbeTests : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    fs::path bundle = folder.path() / "Claude" / "vm_bundles" / "claudevm.bundle";
    fs::path image = bundle / "rootfs.img";
    std::vector<ProcessEntry> snapshot;
    int snapshotCalls = 0;
    std::vector<std::int32_t> inspected;

    void SetUp() override { fs::create_directories(bundle); }

    /// `path` written and dated 1,800,000,000 seconds after 1970.
    void writeImage(const fs::path& path) {
        testing::writeFile(path, "image");
        const timespec times[2] = {{1'800'000'000, 0}, {1'800'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::optional<VirareVMPresence> presence(const fs::path& rootfs) {
        const SystemVirareVMProbe probe(
            rootfs.string(),
            [this] {
                ++snapshotCalls;
                return snapshot;
            },
            VidavClock{[] { return vmCheckedAt; }},
            [this](std::int32_t pid) {
                inspected.push_back(pid);
                return SystemVirareVMProbe::holdsVirareRootfs(pid);
            });
        return probe.currentPresence();
    }
};

TEST_F(VirareVMProbeTests, NoImageLooksAtNoProcess) {
    snapshot = {{::getpid(), 1, virareVMHostPath, 0}};
    EXPECT_EQ(presence(image), std::nullopt);
    EXPECT_EQ(snapshotCalls, 0);
}

TEST_F(VirareVMProbeTests, AMachineHostHoldingTheImageIsAPresenceDatedByTheImage) {
    writeImage(image);
    const OpenFileHolder idle(folder.path() / "Claude" / "vm_bundles"); // holds a folder, not the image
    const OpenFileHolder holder(image);
    ASSERT_GT(holder.pid(), 0);
    snapshot = {{idle.pid(), 1, virareVMHostPath, 0}, {holder.pid(), 1, virareVMHostPath, 0}};
    EXPECT_EQ(presence(image), VirareVMPresence{TimePoint(std::chrono::seconds(1'800'000'000))});
    EXPECT_EQ(inspected, (std::vector<std::int32_t>{idle.pid(), holder.pid()}));
}

TEST_F(VirareVMProbeTests, OtherImagesAndOtherProcessesAreNoMachine) {
    writeImage(image);
    const fs::path otherImage = folder.path() / "other.bundle" / "disk.img";
    const fs::path copy = bundle / "rootfs.img.bak";
    fs::create_directories(otherImage.parent_path());
    writeImage(otherImage);
    writeImage(copy);
    for (const auto& held : {otherImage, copy}) {
        const OpenFileHolder holder(held);
        snapshot = {{holder.pid(), 1, virareVMHostPath, 0}};
        EXPECT_EQ(presence(image), std::nullopt) << held;
    }
    // The image is held, but by a process whose path is no machine host: it is not even asked.
    const OpenFileHolder holder(image);
    inspected.clear();
    snapshot = {{holder.pid(), 1, "/usr/bin/com.apple.Virtualization.VirtualMachine", 0},
                {holder.pid(), 1, "/opt/Virtualization.framework/bin/qemu", 0}};
    EXPECT_EQ(presence(image), std::nullopt);
    EXPECT_TRUE(inspected.empty());
    snapshot.clear();
    EXPECT_EQ(presence(image), std::nullopt);
}

TEST_F(VirareVMProbeTests, AHolderFoundWhileTheImageCannotBeDatedIsDatedNow) {
    writeImage(image);
    const OpenFileHolder holder(image);
    snapshot = {{holder.pid(), 1, virareVMHostPath, 0}};
    // Something stands at the path looked for, but its attributes cannot be read through it.
    const fs::path dangling = folder.path() / "elsewhere" / "vm_bundles" / "claudevm.bundle" / "rootfs.img";
    fs::create_directories(dangling.parent_path());
    fs::create_symlink(folder.path() / "gone.img", dangling);
    EXPECT_EQ(presence(dangling), VirareVMPresence{vmCheckedAt});
}

TEST_F(VirareVMProbeTests, OpenFilesAreTheImageOnlyByTheirWholeSuffix) {
    EXPECT_TRUE(VirareVMPaths::indicatesVirareVM(
        {"/dev/null", "/h/.config/Claude/" + std::string(VirareVMPaths::rootfsSuffix)}));
    EXPECT_FALSE(VirareVMPaths::indicatesVirareVM({"/h/vm_bundles/claudevm.bundle/rootfs.img.bak"}));
    EXPECT_FALSE(VirareVMPaths::indicatesVirareVM({"/h/vm_bundles/other.bundle/rootfs.img"}));
    EXPECT_FALSE(VirareVMPaths::indicatesVirareVM({}));
    // This process holds no image; a pid that is no process holds nothing.
    EXPECT_FALSE(SystemVirareVMProbe::holdsVirareRootfs(::getpid()));
    EXPECT_FALSE(SystemVirareVMProbe::holdsVirareRootfs(0));
}

TEST_F(VirareVMProbeTests, OnThisDesktopTheMachineIsNeverSeen) {
    testing::ScopedVariable config("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", (folder.path()).c_str(), 1);
    writeImage(image);
    const OpenFileHolder holder(image);
    EXPECT_EQ(SystemVirareVMProbe().rootfsPath(), image.string());
    // The image is there and held, but no process here is the other desktop's machine host. The processes
    // are the system's own; only this image counts as held, since a test running beside this one may plant
    // a machine host that holds an image of its own.
    const SystemVirareVMProbe probe(
        image.string(),
        [] { return HostResolution::processSnapshot(SystemVirareVMProbe::vmHostCommPrefix()); },
        VidavClock::system(),
        [&](std::int32_t pid) {
            const auto held = ProcessInfo::openFilePaths(pid);
            return std::ranges::find(held, image.string()) != held.end();
        });
    EXPECT_EQ(probe.currentPresence(), std::nullopt);
}

} // namespace
} // namespace vidav
