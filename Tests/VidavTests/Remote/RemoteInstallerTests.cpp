#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ShippedResources.h"
#include "Vidav/Remote/RemoteInstaller.h"
#include "Vidav/Remote/RemoteManager.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

RemoteHost host(std::string user = "dev", std::optional<std::int64_t> port = std::nullopt,
                std::string identity = "") {
    return RemoteHost{"h1", "Box", "box.example", std::move(user), port, std::move(identity), true, "", ""};
}

TEST(RemoteInstallerArguments, PortIdentityAndTargetFollowTheFixedOptionsAfterDashDash) {
    const std::vector<std::string> fixed{"-o", "BatchMode=yes",          "-o", "ConnectTimeout=8",
                                         "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=2"};
    struct Case {
        RemoteHost host;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases{
        {host(), {"--", "dev@box.example"}},
        {host("", 22), {"-p", "22", "--", "box.example"}},
        {host("dev", std::nullopt, "  "), {"--", "dev@box.example"}},
        {host("dev", 2222, " ~/.ssh/key "), {"-p", "2222", "-i", "~/.ssh/key", "--", "dev@box.example"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = fixed;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(RemoteInstaller::sshArguments(c.host), expected);
    }
}

TEST(RemoteInstallerSocketPath, TheRemoteUserIdNamesTheSocketAndAnyOddAnswerIsRefusedWithItsReason) {
    FakeSSH ssh;
    struct Case {
        std::string command;
        std::expected<std::string, std::string> expected;
    };
    // No answer falls back to a name every user of the remote machine could bind first.
    const std::vector<Case> cases{
        {"printf '1000\\n'", "/tmp/vidav-1000.sock"},
        {"echo 10a0", std::unexpected("No remote user id, nothing installed: \"id -u\" answered \"10a0\"")},
        {"true", std::unexpected("No remote user id, nothing installed: \"id -u\" answered \"\"")},
        {"echo 1000; echo 'id: cannot find name' >&2; exit 3",
         std::unexpected("No remote user id, nothing installed: id: cannot find name")},
    };
    for (const Case& c : cases) {
        ssh.setCommand(c.command + "\n");
        EXPECT_EQ(RemoteInstaller::prepareRemoteSocketPath(ssh.path().string(), host()), c.expected)
            << c.command;
    }
    EXPECT_EQ(ssh.calls().back().back(), "id -u");

    RemoteHost blank = host(" ");
    blank.host = "\t";
    const std::size_t before = ssh.calls().size();
    EXPECT_EQ(RemoteInstaller::runSSH(ssh.path().string(), blank, "id -u", 8).standardError, "invalid host");
    EXPECT_EQ(ssh.calls().size(), before) << "an invalid host starts nothing";
}

TEST(RemoteInstallerSocketPath, ACommandThatOutlivesItsTimeOutIsEnded) {
    FakeSSH ssh;
    ssh.setCommand("exec sleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    const auto result = RemoteInstaller::runSSH(ssh.path().string(), host(), "id -u", 0.2);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

class RemoteInstallTest : public ::testing::Test {
protected:
    void TearDown() override { ShippedResources::setRootOverride(std::nullopt); }

    RemoteInstallResult install() {
        return RemoteInstaller::installAll(ssh.path().string(), host(), "/tmp/r.sock");
    }

    FakeSSH ssh;
};

TEST_F(RemoteInstallTest, MissingResourcesFailBeforeAnythingIsSent) {
    TemporaryDirectory resources("vidav-resources");
    ShippedResources::setRootOverride(resources.path());
    EXPECT_EQ(install(), (RemoteInstallResult{false, "Missing remote hook resource"}));
    writeFile(resources.path() / "vidav-remote-hook.py", "print()\n");
    EXPECT_EQ(install(), (RemoteInstallResult{false, "Missing remote OpenCode plugin resource"}));
    EXPECT_TRUE(ssh.calls().empty());
}

TEST_F(RemoteInstallTest, EachFailedStepNamesItselfWithTheTrimmedErrorOrUnknownError) {
    ssh.setCommand("exit 3\n");
    EXPECT_EQ(install(), (RemoteInstallResult{false, "Upload failed: unknown error"}));
    ssh.setCommand("case \"$*\" in *vidav-opencode-remote*) printf '  disk full \\n' >&2; exit 1;; esac\n");
    EXPECT_EQ(install(), (RemoteInstallResult{false, "OpenCode plugin upload failed: disk full"}));
    ssh.setCommand("case \"$*\" in *SHELL*) echo 'python3: not found' >&2; exit 127;; esac\n");
    EXPECT_EQ(install(), (RemoteInstallResult{false, "Install failed: python3: not found"}));
    // A host that answers nothing has configured nothing: that is no success.
    ssh.setCommand("true\n");
    EXPECT_EQ(install(), (RemoteInstallResult{false, "Install failed: the host's files could not be read"}));
}

TEST_F(RemoteInstallTest, AWholeInstallRunOnTheHostWritesBothFilesAndReportsTheSummary) {
    TemporaryDirectory remoteHome("vidav-remote-home");
    ScopedVariable savedHome("HOME");
    ::setenv("HOME", remoteHome.path().c_str(), 1);
    fs::create_directories(remoteHome.path() / ".claude");
    ssh.runRemoteCommandsLocally();

    const RemoteInstallResult result = install();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.message.starts_with("Claude ok \xC2\xB7 ")) << result.message;
    const fs::path hook = remoteHome.path() / ".vidav/vidav-remote-hook.py";
    const fs::path plugin = remoteHome.path() / ".vidav/vidav-opencode-remote.js";
    EXPECT_EQ(readFile(hook), *ShippedResources::text("vidav-remote-hook.py"));
    EXPECT_EQ(fileMode(hook), 0755u);
    EXPECT_EQ(fileMode(plugin), 0644u);
    EXPECT_NE(readFile(plugin).find("const SOCKET_PATH = \"/tmp/r.sock\";"), std::string::npos);
    EXPECT_NE(readFile(remoteHome.path() / ".claude/settings.json").find("vidav-remote-hook.py"),
              std::string::npos);
}

TEST_F(RemoteInstallTest, TheUsersOwnAgentsComeFromTheStoreTheInstallerIsGiven) {
    TemporaryDirectory remoteHome("vidav-remote-home");
    ScopedVariable savedHome("HOME");
    ::setenv("HOME", remoteHome.path().c_str(), 1);
    fs::create_directories(remoteHome.path() / ".mine");
    fs::create_directories(remoteHome.path() / ".theirs");
    ssh.runRemoteCommandsLocally();
    // The process's store knows another agent; the installer is given its own store.
    const auto processStore = std::make_shared<InMemorySettingsBackend>();
    SettingsStore::setDefaultsOverride(processStore);
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*processStore, "Theirs", "theirs", "~/.theirs/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    InMemorySettingsBackend own;
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(own, "Mine", "mine", "~/.mine/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);

    ManualMainQueue queue;
    std::optional<RemoteInstallResult> result;
    {
        ThreadedRemoteInstaller installer(queue, own, ssh.path().string());
        installer.installAll(host(), "/tmp/r.sock", [&](RemoteInstallResult answer) { result = answer; });
        EXPECT_TRUE(pumpUntil(queue, [&] { return result.has_value(); }));
    }
    SettingsStore::setDefaultsOverride(nullptr);
    ASSERT_TRUE(result && result->ok) << (result ? result->message : "no answer");
    EXPECT_TRUE(result->message.ends_with("Mine ok")) << result->message;
    EXPECT_NE(readFile(remoteHome.path() / ".mine/settings.json").find("vidav-remote-hook.py"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(remoteHome.path() / ".theirs/settings.json"));
}

TEST(RemoteOpencodePlugin, HostValuesAreWrittenInAsStringLiteralsThatNodeAccepts) {
    const auto source = ShippedResources::text("vidav-opencode-remote.js");
    ASSERT_TRUE(source);
    RemoteHost odd = host();
    odd.id = "id\\\"1";
    odd.name = "Box \"one\" \\ two\nthree\r\ttab \xC3\xA9";
    const std::string plugin =
        RemoteInstaller::remoteOpencodePluginForInstall(*source, odd, "/tmp/vidav-7.sock");
    EXPECT_NE(plugin.find("const SOCKET_PATH = \"/tmp/vidav-7.sock\";\n"), std::string::npos);
    EXPECT_NE(plugin.find("const REMOTE_HOST_ID = \"id\\\\\\\"1\";\n"), std::string::npos);
    EXPECT_EQ(plugin.find("process.env.VIDAV_REMOTE_HOST_NAME"), std::string::npos);

    TemporaryDirectory folder("vidav-plugin");
    writeFile(folder.path() / "plugin.mjs",
              plugin + "\nconsole.log(JSON.stringify([REMOTE_HOST_ID, REMOTE_HOST_NAME]));\n");
    const CapturedRun check = runCaptured({"/usr/bin/env",
                                           {"node", (folder.path() / "plugin.mjs").string()},
                                           environmentWith("", std::nullopt)},
                                          30);
    ASSERT_EQ(check.status, 0) << check.standardError;
    EXPECT_EQ(check.standardOutput,
              "[\"id\\\\\\\"1\",\"Box \\\"one\\\" \\\\ two\\nthree\\r\\ttab \xC3\xA9\"]\n");

    EXPECT_EQ(
        RemoteInstaller::remoteOpencodePluginForInstall("no constants here\n", odd, "/tmp/vidav-1000.sock"),
        "no constants here\n");
}

} // namespace
} // namespace vidav::testing
