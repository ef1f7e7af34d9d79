// The remote hook program (run by python3) and the remote OpenCode plugin (run by node) against listeners of
// this user and of a second local user ("nobody"), as another user of a shared remote machine would bind the
// socket's name.
#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "Vidav/Installer/ShippedResources.h"
#include "Vidav/Remote/RemoteInstaller.h"
#include "ZovirOrez/Platform/WatchedChild.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Listens on argv[1], writes argv[2]+".ready" once bound, answers a plain request ("{}") as the hook server
/// does, then records what the next client sent into argv[2] and answers "allow".
constexpr std::string_view kHookTestListener = R"(import socket, sys
path, record = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
open(record + ".ready", "w").close()
while True:
    client, _ = server.accept()
    client.settimeout(10)
    data = b""
    try:
        while True:
            chunk = client.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    if data != b"{}":
        break
    try:
        client.sendall(b'{"error":"parse_failed"}')
    except OSError:
        pass
    client.close()
open(record, "wb").write(data)
try:
    client.sendall(b'{"hookSpecificOutput":{"decision":{"behavior":"allow"}}}')
except OSError:
    pass
)";

constexpr std::string_view kHookTestPermission =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","tool_name":"Bash",)"
    R"("tool_input":{"command":"rm -rf /work/p"}})";

/// Loads the plugin given as argv[2] the way OpenCode does and reports one tool call through it.
constexpr std::string_view kHookTestPluginDriver =
    R"(const { default: plugin } = await import(process.argv[2]);
const hooks = await plugin({ directory: "/work/p" });
await hooks["tool.execute.before"]({ sessionID: "s1", tool: "bash" }, { args: { command: "rm -rf /work/p" } });
)";

class RemoteHookScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || nobody == nullptr || !fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "needs root, the user nobody and setpriv to play a second local user";
        nobodyUid = nobody->pw_uid;
        nobodyGid = nobody->pw_gid;
        // A shared folder like /tmp: everyone may create, only owners may remove.
        fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
        const auto reachable =
            runCaptured(asNobody({"/bin/sh", {"-c", "test -w \"$0\"", shared.path()}}), 10);
        if (reachable.status != 0)
            GTEST_SKIP() << "the second user cannot reach " << shared.path();
        const auto hook = ShippedResources::text(RemoteInstaller::remoteHookName);
        ASSERT_TRUE(hook);
        writeFile(tools.path() / "hook.py", *hook);
        writeFile(tools.path() / "listener.py", kHookTestListener);
        const auto plugin = ShippedResources::text(RemoteInstaller::remotePluginName);
        ASSERT_TRUE(plugin);
        writeFile(tools.path() / "plugin.mjs", *plugin);
        writeFile(tools.path() / "driver.mjs", kHookTestPluginDriver);
        fs::permissions(tools.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }

    ChildCommand asNobody(ChildCommand command) const {
        std::vector<std::string> arguments{"--reuid=" + std::to_string(nobodyUid),
                                           "--regid=" + std::to_string(nobodyGid), "--clear-groups",
                                           command.program};
        arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
        return {"/usr/bin/setpriv", std::move(arguments), environmentWith("", std::nullopt)};
    }

    /// Starts the listener (as `nobody` when asked) and waits until it is bound.
    std::shared_ptr<WatchedChild> listen(const fs::path& socket, const fs::path& record, bool byNobody) {
        ChildCommand command{"/usr/bin/python3",
                             {(tools.path() / "listener.py").string(), socket.string(), record.string()},
                             environmentWith("", std::nullopt)};
        auto child = WatchedChild::start(io.context(), byNobody ? asNobody(command) : command, nullptr,
                                         [](ChildEnd) {});
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (child && child->running() && !fs::exists(record.string() + ".ready") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(fs::exists(record.string() + ".ready")) << "the listener never bound " << socket;
        return child;
    }

    CapturedRun runHook(const fs::path& socket) const {
        return runCaptured({"/bin/sh",
                            {"-c", "printf '%s' \"$1\" | /usr/bin/python3 \"$0\"",
                             (tools.path() / "hook.py").string(), std::string(kHookTestPermission)},
                            {"HOME=" + testHome().string(), "PATH=/usr/bin:/bin",
                             "VIDAV_SOCKET_PATH=" + socket.string(), "VIDAV_REMOTE_HOST_ID=h1"}},
                           30);
    }

    CapturedRun runPlugin(const fs::path& socket) const {
        return runCaptured({"/usr/bin/node",
                            {(tools.path() / "driver.mjs").string(), (tools.path() / "plugin.mjs").string()},
                            {"HOME=" + testHome().string(), "PATH=/usr/bin:/bin",
                             "VIDAV_SOCKET_PATH=" + socket.string(), "VIDAV_REMOTE_HOST_ID=h1"}},
                           30);
    }

    uid_t nobodyUid = 0;
    gid_t nobodyGid = 0;
    IoThread io;
    TemporaryDirectory shared{"vidav-shared-tmp"};
    TemporaryDirectory tools{"vidav-hook-tools"};
};

TEST_F(RemoteHookScriptTest, OnlyAListenerOfTheUsersOwnGetsThePayloadAndAnswers) {
    struct Case {
        std::string name;
        bool listenerIsNobody;
        /// The file is handed to this user after the bind, so only the listener's credentials tell.
        bool socketFileChownedToUser;
        bool delivered;
    };
    const std::vector<Case> cases{
        {"the user's own forward", false, false, true},
        {"a socket another user bound first", true, false, false},
        {"another user's listener behind a file of the user's", true, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path socket = shared.path() / ("vidav-" + std::to_string(index) + ".sock");
        const fs::path record = shared.path() / ("record-" + std::to_string(index++));
        auto listener = listen(socket, record, c.listenerIsNobody);
        ASSERT_TRUE(listener);
        if (c.socketFileChownedToUser) {
            ASSERT_EQ(::chown(socket.c_str(), ::getuid(), ::getgid()), 0);
        }

        const CapturedRun hook = runHook(socket);
        EXPECT_EQ(hook.status, 0) << hook.standardError;
        if (c.delivered) {
            EXPECT_NE(hook.standardOutput.find("\"allow\""), std::string::npos) << hook.standardError;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            EXPECT_NE(readFile(record).find("rm -rf /work/p"), std::string::npos);
        } else {
            EXPECT_EQ(hook.standardOutput, "") << "another user's answer is never the agent's decision";
            // The listener may have seen a connection that ended without a byte; it never saw the payload.
            if (c.socketFileChownedToUser) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(10ms);
            }
            EXPECT_EQ(fs::exists(record) ? readFile(record) : std::string(), "");
        }
        listener->terminate();
    }
}

// Node has no peer credentials, so the plugin relies on the socket file's owner. Only root can hand a file of
// another user's listener to this user, so the first two cases are the ones a shared machine can produce.
TEST_F(RemoteHookScriptTest, ThePluginSendsOnlyToASocketFileOfTheUsersOwn) {
    if (!fs::exists("/usr/bin/node"))
        GTEST_SKIP() << "needs node to run the plugin";
    const std::vector<std::pair<std::string, bool>> cases{{"the user's own forward", false},
                                                          {"a socket another user bound first", true}};
    int index = 0;
    for (const auto& [name, listenerIsNobody] : cases) {
        SCOPED_TRACE(name);
        const fs::path socket = shared.path() / ("plugin-" + std::to_string(index) + ".sock");
        const fs::path record = shared.path() / ("plugin-record-" + std::to_string(index++));
        auto listener = listen(socket, record, listenerIsNobody);
        ASSERT_TRUE(listener);

        const CapturedRun plugin = runPlugin(socket);
        EXPECT_EQ(plugin.status, 0) << plugin.standardError;
        if (!listenerIsNobody) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            const std::string sent = readFile(record);
            EXPECT_NE(sent.find("rm -rf /work/p"), std::string::npos) << sent;
            EXPECT_NE(sent.find("\"_remote_host_id\":\"h1\""), std::string::npos) << sent;
        } else {
            // The plugin has finished: a payload it sent would already be on the listener's connection.
            listener->terminate();
            EXPECT_FALSE(fs::exists(record) && !readFile(record).empty()) << readFile(record);
        }
        listener->terminate();
    }
}

} // namespace
} // namespace vidav::testing
