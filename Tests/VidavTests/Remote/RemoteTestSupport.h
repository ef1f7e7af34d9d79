// A stand-in for ssh that logs its arguments and acts as the test tells it, and a real sshd on loopback.
// pumpUntil (the hook server's harness) drives the main queue until work posted from the I/O thread has
// arrived.
#pragma once

#include "../HookServer/HookServerHarness.h"
#include "TestSupport.h"
#include "Vidav/Remote/RemoteHost.h"
#include "ZovirOrez/Platform/WatchedChild.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vidav::testing {

/// An executable shell script in a temporary folder. Each run appends its arguments, one a line, and a line
/// "--end--" to the call log. A run whose first argument is "-N" (a forward) then does what the mode file
/// says: "stderr:<text>" writes the text to standard error and stays, "exit:<n>" exits with n, "fail:<text>"
/// writes the text to standard error and exits with 255, "signal:<name>" is ended by that signal, "stay"
/// stays until it is terminated. Every other run (a cleanup or a command) runs the command file's shell text.
class FakeSSH {
public:
    FakeSSH();

    std::filesystem::path path() const { return folder_.path() / "ssh"; }
    void setMode(const std::string& mode) const;
    void setCommand(const std::string& shellText) const;
    /// Makes every run but a forward run its remote command itself, here, under /bin/sh, so that what it
    /// would do on the host happens under the test's home.
    void runRemoteCommandsLocally() const;
    /// The argument lists of the runs so far.
    std::vector<std::vector<std::string>> calls() const;

private:
    TemporaryDirectory folder_;
};

int freeLoopbackPort();
bool acceptsConnections(int port);
/// Whether something listens on the Unix socket at `path`; a socket file left behind refuses.
bool acceptsUnixConnections(const std::string& path);
/// Every process whose chain of parents leads to `root`. sshd's per-connection processes start sessions of
/// their own, so a signal to its process group misses them.
std::vector<pid_t> descendantsOf(pid_t root);

/// An sshd on a free loopback port that lets this user in with a key of the test's own and gives the session
/// a temporary home. `ssh()` is a wrapper of the system's ssh that trusts only this sshd's host key.
class LoopbackSSHD {
public:
    /// `extraConfig`: further sshd_config lines.
    explicit LoopbackSSHD(IoThread& io, const std::string& extraConfig = "") : port_(freeLoopbackPort()) {
        const std::filesystem::path dir = folder_.path();
        std::filesystem::create_directories(remoteHome());
        std::filesystem::create_directories("/run/sshd");
        keygen(dir / "hostkey");
        keygen(dir / "id");
        std::filesystem::copy_file(dir / "id.pub", dir / "authorized_keys");
        writeFile(dir / "sshd_config", "Port " + std::to_string(port_) +
                                           "\nListenAddress 127.0.0.1\nHostKey " +
                                           (dir / "hostkey").string() + "\nAuthorizedKeysFile " +
                                           (dir / "authorized_keys").string() +
                                           "\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                                           "PidFile none\nSetEnv HOME=" +
                                           remoteHome().string() + "\n" + extraConfig);
        writeFile(dir / "known_hosts",
                  "[127.0.0.1]:" + std::to_string(port_) + " " + readFile(dir / "hostkey.pub"));
        writeFile(dir / "ssh_config", "Host *\n  UserKnownHostsFile " + (dir / "known_hosts").string() +
                                          "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n"
                                          "  IdentitiesOnly yes\n  LogLevel ERROR\n");
        writeFile(ssh(), "#!/bin/sh\nexec /usr/bin/ssh -F '" + (dir / "ssh_config").string() + "' \"$@\"\n");
        std::filesystem::permissions(ssh(), std::filesystem::perms::owner_all);
        daemon_ =
            WatchedChild::start(io.context(),
                                {"/bin/sh",
                                 {"-c", "exec /usr/sbin/sshd -D -e -f '" + (dir / "sshd_config").string() +
                                            "' 2>'" + (dir / "sshd.log").string() + "'"},
                                 environmentWith("", std::nullopt)},
                                nullptr, [](ChildEnd) {});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (daemon_ && daemon_->running() && !acceptsConnections(port_) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~LoopbackSSHD() { stop(); }

    /// Ends the daemon and its connections, as a machine gone down would; its keys and the wrapper stay, so
    /// a connection tried now is refused rather than never started.
    void stop() {
        if (!daemon_)
            return;
        dropConnections();
        daemon_->terminate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (acceptsConnections(port_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    bool up() const { return daemon_ && daemon_->running() && acceptsConnections(port_); }
    std::string log() const { return readFile(folder_.path() / "sshd.log"); }
    /// Ends every per-connection process, as a dropped network would; the listener stays.
    void dropConnections() const {
        for (const pid_t pid : descendantsOf(daemon_->pid()))
            ::kill(pid, SIGKILL);
    }

    std::filesystem::path ssh() const { return folder_.path() / "ssh"; }
    std::filesystem::path remoteHome() const { return folder_.path() / "remote-home"; }
    RemoteHost host() const {
        return RemoteHost{"h1", "Loopback", "127.0.0.1", "root", port_, (folder_.path() / "id").string(),
                          true, "",         ""};
    }

private:
    static void keygen(const std::filesystem::path& key) {
        const auto made = runCaptured({"/usr/bin/ssh-keygen",
                                       {"-q", "-t", "ed25519", "-N", "", "-f", key.string()},
                                       environmentWith("", std::nullopt)},
                                      30);
        EXPECT_EQ(made.status, 0) << made.standardError;
    }

    TemporaryDirectory folder_{"vidav-sshd"};
    int port_;
    std::shared_ptr<WatchedChild> daemon_;
};

} // namespace vidav::testing
