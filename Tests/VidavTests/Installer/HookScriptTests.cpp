// The hook wrapper run by real bash against a real Unix socket, and the bridge copy.
#include "TestPaths.h"
#include "Vidav/Installer/ConfigInstaller.h"

#include "SystemCallLog.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// Accepts one connection, reads the request to its end, answers `reply` and closes.
class OneShotSocketServer {
public:
    OneShotSocketServer(const fs::path& path, std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotSocketServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    /// Stops waiting and gives what the one client sent (empty when none came).
    std::string received() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    void serve() {
        pollfd waiting{fd_, POLLIN, 0};
        while (!stop_ && ::poll(&waiting, 1, 50) == 0) {
        }
        if (stop_ && ::poll(&waiting, 1, 0) == 0)
            return;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(client, buffer, sizeof buffer)) > 0)
            received_.append(buffer, static_cast<std::size_t>(count));
        (void)!::write(client, reply_.data(), reply_.size());
        ::close(client);
    }

    int fd_ = -1;
    std::string reply_;
    std::string received_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

struct RunResult {
    int status = -1;
    std::string output;
};

class HookScriptTests : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        fs::create_directories(ConfigInstaller::vidavDir());
        ConfigInstaller::installHookScript();
        fs::create_directories(tools);
        for (const char* tool : {"bash", "cat", "id", "ps", "tr", "grep"})
            linkTool(tool);
    }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    void linkTool(const std::string& name) {
        for (const char* folder : {"/usr/bin/", "/bin/"})
            if (fs::exists(std::string(folder) + name)) {
                fs::create_symlink(fs::canonical(std::string(folder) + name), tools / name);
                return;
            }
        FAIL() << "no " << name;
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra) const {
        std::vector<std::string> variables{"HOME=" + home.path().string(), "PATH=" + tools.string(),
                                           "VIDAV_SOCKET_PATH=" + socketPath.string()};
        variables.insert(variables.end(), extra.begin(), extra.end());
        return variables;
    }

    // Runs the wrapper with `input` on its standard input, in a pseudo-terminal session when `underPty` (its
    // parent shell then has that terminal).
    RunResult run(const std::string& input, const std::vector<std::string>& extraEnvironment = {},
                  const std::vector<std::string>& arguments = {}, bool underPty = false) {
        const fs::path inputFile = home.path() / "input";
        const fs::path outputFile = home.path() / "output";
        writeFile(inputFile, input);
        std::vector<std::string> argv;
        if (underPty) {
            argv = {"/bin/bash",
                    "-c",
                    "/bin/bash \"$0\" <\"$1\" >\"$2\"; exit $?",
                    ConfigInstaller::hookScriptPath(),
                    inputFile.string(),
                    outputFile.string()};
        } else {
            argv = {"/bin/bash", ConfigInstaller::hookScriptPath()};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
        }
        std::vector<char*> args;
        for (std::string& argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);
        std::vector<std::string> variables = environment(extraEnvironment);
        std::vector<char*> env;
        for (std::string& variable : variables)
            env.push_back(variable.data());
        env.push_back(nullptr);

        int master = -1;
        const pid_t child = underPty ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
        if (child == 0) {
            if (!underPty) {
                const int in = ::open(inputFile.c_str(), O_RDONLY);
                const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(in, 0);
                ::dup2(out, 1);
            }
            ::execve("/bin/bash", args.data(), env.data());
            ::_exit(127);
        }
        if (underPty) {
            char buffer[256];
            while (::read(master, buffer, sizeof buffer) > 0) {
            }
            ::close(master);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outputFile)};
    }

    // The received text as node's JSON.parse reads it, written back by node: proof that it is one object.
    JSONValue parsedByNode(const std::string& text) {
        const fs::path file = home.path() / "received.json";
        const fs::path out = home.path() / "node-out.json";
        writeFile(file, text);
        const std::string command =
            "/usr/bin/node -e 'const o = JSON.parse(require(\"fs\").readFileSync(process.argv[1], "
            "\"utf8\")); if (typeof o !== \"object\" || Array.isArray(o)) process.exit(2); "
            "process.stdout.write(JSON.stringify(o))' " +
            file.string() + " > " + out.string();
        EXPECT_EQ(std::system(command.c_str()), 0) << text;
        auto parsed = parseJSON(readFile(out));
        EXPECT_TRUE(parsed.has_value());
        return parsed ? *parsed : JSONValue();
    }

    TemporaryDirectory home{"vidav-hook-home"};
    fs::path tools = home.path() / "tools";
    fs::path socketPath = home.path() / "s.sock";
};

TEST_F(HookScriptTests, WrapperIsWrittenWithItsHeaderAndRewrittenOnlyWithoutTheMarker) {
    const fs::path path = ConfigInstaller::hookScriptPath();
    const std::string text = readFile(path);
    EXPECT_TRUE(text.starts_with("#!/bin/bash\n# Vidav hook v7 — native bridge with shell fallback\n"));
    EXPECT_EQ(fileMode(path), 0755u);

    writeFile(path, "#!/bin/bash\n# Vidav hook v6 — old\n");
    ConfigInstaller::installHookScript();
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(fileMode(path), 0755u);

    writeFile(path, "# mine\n# Vidav hook v7 kept by hand\n");
    ConfigInstaller::installHookScript();
    EXPECT_EQ(readFile(path), "# mine\n# Vidav hook v7 kept by hand\n");
}

TEST_F(HookScriptTests, WrapperWithoutInstallFolderLeavesNothing) {
    fs::remove_all(ConfigInstaller::vidavDir());
    ConfigInstaller::installHookScript();
    EXPECT_FALSE(fs::exists(ConfigInstaller::vidavDir()));
}

TEST_F(HookScriptTests, WithAnExecutableBridgeTheWrapperExecsIt) {
    writeFile(ConfigInstaller::bridgePath(), "#!/bin/bash\nprintf 'args:%s|' \"$@\"\ncat\nexit 3\n");
    fs::permissions(ConfigInstaller::bridgePath(), fs::perms(0755));
    const RunResult result = run("{\"a\":1}", {}, {"--source", "two words"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "args:--source|args:two words|{\"a\":1}");
}

TEST_F(HookScriptTests, FallbackSendsTheSplicedObjectThroughEachClient) {
    for (const char* client : {"nc", "python3"}) {
        SCOPED_TRACE(client);
        fs::remove_all(tools);
        fs::create_directories(tools);
        for (const char* tool : {"bash", "cat", "id", "ps", "tr", "grep"})
            linkTool(tool);
        linkTool(client);
        fs::remove(socketPath);
        OneShotSocketServer server(socketPath, "");
        const RunResult result = run(R"({"hook_event_name":"Stop","session_id":"s1"}  )"
                                     "\n",
                                     {"TERM_PROGRAM=Odd\tterm\n\"q\"\\", "ITERM_SESSION_ID=w0t0p0:GUID-1"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        const JSONValue object = parsedByNode(server.received());
        EXPECT_EQ(object.value("session_id", ""), "s1");
        EXPECT_EQ(object.value("_term_app", ""), "Odd\tterm\n\"q\"\\");
        EXPECT_EQ(object.value("_iterm_session", ""), "GUID-1");
        EXPECT_TRUE(object.contains("_ppid") && object["_ppid"].is_number_integer());
    }
}

TEST_F(HookScriptTests, FallbackPrintsTheReplyToAPermissionRequest) {
    linkTool("nc");
    OneShotSocketServer server(socketPath, "{\"decision\":\"allow\"}\n");
    const RunResult result = run(R"({"hook_event_name":"PermissionRequest"})");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "{\"decision\":\"allow\"}\n");
    EXPECT_EQ(parsedByNode(server.received()).value("hook_event_name", ""), "PermissionRequest");
}

TEST_F(HookScriptTests, FallbackSplicesIntoAnEmptyObjectAndLeavesOtherInputAlone) {
    linkTool("nc");
    {
        OneShotSocketServer server(socketPath, "");
        run("{}");
        EXPECT_TRUE(parsedByNode(server.received()).contains("_ppid"));
    }
    fs::remove(socketPath);
    OneShotSocketServer server(socketPath, "");
    run("not json");
    EXPECT_EQ(server.received(), "not json\n");
}

TEST_F(HookScriptTests, FallbackReportsTheTerminalOfItsParentOrOfTheNamedProcess) {
    linkTool("nc");
    {
        OneShotSocketServer server(socketPath, "");
        EXPECT_EQ(run(R"({"a":1})", {}, {}, true).status, 0);
        const JSONValue object = parsedByNode(server.received());
        EXPECT_TRUE(object.value("_tty", "").starts_with("/dev/pts/")) << object.dump();
    }
    // The named process (init, which has no terminal) is asked instead of the parent, which has one.
    fs::remove(socketPath);
    OneShotSocketServer server(socketPath, "");
    run(R"({"a":1})", {"VIDAV_HOOK_PARENT_PID=1"}, {}, true);
    const JSONValue object = parsedByNode(server.received());
    EXPECT_FALSE(object.contains("_tty")) << object.dump();
}

TEST_F(HookScriptTests, FallbackIsSilentWithoutASocketOrAClient) {
    // No socket at all.
    RunResult result = run(R"({"a":1})");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");

    // A socket but no client that can half-close.
    OneShotSocketServer server(socketPath, "answer");
    result = run(R"({"hook_event_name":"PermissionRequest"})");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(server.received(), "");
}

TEST_F(HookScriptTests, FallbackSendsNothingToAnotherUsersSocket) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a socket to another user needs root";
    linkTool("nc");
    OneShotSocketServer server(socketPath, "answer");
    ASSERT_EQ(::chown(socketPath.c_str(), 65534, 65534), 0);
    const RunResult result = run(R"({"hook_event_name":"PermissionRequest"})");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(server.received(), "");
}

TEST_F(HookScriptTests, BridgeIsCopiedFromLibexecElseBesideTheExecutable) {
    const fs::path bridge = vidav::testing::paths::bridge;
    const fs::path bin = home.path() / "app/bin";
    const fs::path libexec = home.path() / "app/libexec/vidav";
    fs::create_directories(bin);
    fs::create_directories(libexec);

    // Neither: nothing changes in the install folder.
    ConfigInstaller::installBridgeBinary(bin / "vidav");
    EXPECT_EQ(std::distance(fs::directory_iterator(ConfigInstaller::vidavDir()), fs::directory_iterator()),
              1);

    writeFile(bin / "vidav-bridge", "beside");
    ConfigInstaller::installBridgeBinary(bin / "vidav");
    EXPECT_EQ(readFile(ConfigInstaller::bridgePath()), "beside");
    EXPECT_EQ(fileMode(ConfigInstaller::bridgePath()), 0755u);

    fs::copy_file(bridge, libexec / "vidav-bridge");
    ConfigInstaller::installBridgeBinary(bin / "vidav");
    EXPECT_EQ(readFile(ConfigInstaller::bridgePath()), readFile(bridge));
    EXPECT_EQ(fileMode(ConfigInstaller::bridgePath()), 0755u);
    for (const auto& entry : fs::directory_iterator(ConfigInstaller::vidavDir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos);
}

TEST_F(HookScriptTests, TheBridgeCopyIsFlushedBeforeAndAfterItTakesItsNameAndIsAlwaysRunnable) {
    const fs::path bin = home.path() / "app/bin";
    fs::create_directories(bin);
    writeFile(bin / "vidav-bridge", "new bridge");
    writeFile(ConfigInstaller::bridgePath(), "old bridge");
    ::chmod(ConfigInstaller::bridgePath().c_str(), 0700);
    const vidav::testing::SystemCallLog calls;
    EXPECT_EQ(ConfigInstaller::installBridgeBinary(bin / "vidav"), ConfigInstaller::BridgeInstall::copied);
    EXPECT_TRUE(calls.placedDurably(ConfigInstaller::bridgePath()));
    EXPECT_EQ(readFile(ConfigInstaller::bridgePath()), "new bridge");
    EXPECT_EQ(fileMode(ConfigInstaller::bridgePath()), 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(ConfigInstaller::vidavDir()), fs::directory_iterator()), 2)
        << "the hook wrapper and the bridge, no temporary file";
}

} // namespace
} // namespace vidav
