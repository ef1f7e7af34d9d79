// Real Claude Code turns against a loopback stand-in of the Messages API. With hooks running the real
// vidav-bridge, every event of the turn must name the agent's own process, not the hook's shell; and the
// folder the turn keeps its transcript in must be the one the application looks for.
#include "BridgeHarness.h"
#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view claudeCodePackage = "@anthropic-ai/claude-code@2.1.348";
constexpr std::string_view claudeCodeVersion = "2.1.348";

constexpr std::string_view allowDecisionBody =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";

/// Waits on another process, not timing anything.
void pause(std::chrono::milliseconds interval) {
    pollfd none{-1, 0, 0};
    ::poll(&none, 1, static_cast<int>(interval.count()));
}

/// An executable file named `name` in one of `preferred`, else on the search path.
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 std::initializer_list<std::string_view> preferred = {}) {
    for (const std::string_view path : preferred)
        if (::access(std::string(path).c_str(), X_OK) == 0)
            return std::filesystem::path(path);
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath ? searchPath : "";
    while (!folders.empty()) {
        const auto colon = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, colon);
        folders.remove_prefix(std::min(colon + 1, folders.size()));
        if (folder.empty())
            continue;
        const auto candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

/// The test process's environment without the terminal facts the bridge would report and without the
/// settings of any Claude Code the tests themselves run under.
std::map<std::string, std::string> agentEnvironment() {
    auto variables = cleanBridgeEnvironment();
    std::erase_if(variables, [](const auto& variable) {
        const std::string& name = variable.first;
        return name.starts_with("ANTHROPIC_") || name.starts_with("CLAUDE");
    });
    return variables;
}

std::vector<std::string> entries(const std::map<std::string, std::string>& variables) {
    std::vector<std::string> result;
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

/// The scripts that stand in for the model's servers sit beside the shared fixtures.
std::filesystem::path peerScript(std::string_view name) {
    return std::filesystem::path(vidav::testing::paths::sharedFixtures).parent_path() / "peers" / name;
}

/// Claude Code's npm package, installed once into the peers' cache (PEERS_CACHE, else /tmp/peers-cache) and
/// reused from there. The cache lies outside every test's temporary folders, so that the download is paid
/// once.
class ClaudeCodeInstall {
public:
    ClaudeCodeInstall() {
        const char* configured = std::getenv("PEERS_CACHE");
        cache_ = configured && *configured ? configured : "/tmp/peers-cache";
        executable_ = cache_ / "node_modules/@anthropic-ai/claude-code/bin/claude.exe";
    }

    const std::filesystem::path& executable() const { return executable_; }

    bool installed(const std::filesystem::path& scratch) const {
        if (::access(executable_.c_str(), X_OK) != 0)
            return false;
        ChildProcess version({executable_.string(), "--version"}, entries(agentEnvironment()), scratch,
                             scratch / "version.txt");
        return version.waitFor(60s) == 0 && readFile(scratch / "version.txt").starts_with(claudeCodeVersion);
    }

    /// Installs the package with `npm`, one installer at a time across processes. Empty on success.
    std::string install(const std::filesystem::path& npm, const std::filesystem::path& scratch) const {
        std::error_code error;
        std::filesystem::create_directories(cache_, error);
        const int lock =
            ::open((cache_ / ".claude-code-install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0)
            return "cannot make the lock file in " + cache_.string();
        const auto lockDeadline = Clock::now() + 10min;
        while (::flock(lock, LOCK_EX | LOCK_NB) != 0 && Clock::now() < lockDeadline)
            pause(200ms);
        std::string failure;
        if (!installed(scratch)) {
            ChildProcess npmInstall(
                {npm.string(), "install", "--no-audit", "--no-fund", std::string(claudeCodePackage)},
                entries(agentEnvironment()), cache_, scratch / "npm.txt");
            const auto status = npmInstall.waitFor(10min);
            if (status != 0 || !installed(scratch))
                failure = "npm install " + std::string(claudeCodePackage) + " in " + cache_.string() +
                          (status ? " ended with status " + std::to_string(*status) : " did not end") +
                          ":\n" + readFile(scratch / "npm.txt");
        }
        ::close(lock);
        return failure;
    }

private:
    std::filesystem::path cache_;
    std::filesystem::path executable_;
};

/// Claude Code's settings with one hook group per event, each running the bridge as Claude Code's hook
/// wrapper does: without "--source", so the bridge names the agent from its ancestry.
std::string hookSettings(std::initializer_list<std::string_view> events) {
    JSONValue entry = JSONValue::object();
    entry["type"] = "command";
    entry["command"] = shellQuoted(bridgePath());
    entry["timeout"] = 60;
    JSONValue group = JSONValue::object();
    group["matcher"] = "";
    group["hooks"] = JSONValue::array({entry});
    JSONValue settings = JSONValue::object();
    for (const std::string_view event : events)
        settings["hooks"][std::string(event)] = JSONValue::array({group});
    return settings.dump(2);
}

/// Installs Claude Code into `scratch` where it is missing; `skip` says why it cannot run here. A failed
/// install fails the test.
void installClaudeCode(const ClaudeCodeInstall& claudeCode, const std::filesystem::path& scratch,
                       std::optional<std::string>& skip) {
    if (claudeCode.installed(scratch))
        return;
    const auto npm = findProgram("npm");
    if (!npm || !findProgram("node")) {
        skip = "npm and node install Claude Code (" + std::string(claudeCodePackage) +
               "); scripts/install-deps installs them";
        return;
    }
    ASSERT_EQ(claudeCode.install(*npm, scratch), "");
}

/// Starts the stand-in of the Messages API (`script`, run by `python`) on a free loopback port and waits
/// until it accepts connections; its output goes to <scratch>/mock.txt.
void startMessagesStandIn(const std::filesystem::path& python, const std::filesystem::path& script,
                          const std::map<std::string, std::string>& environment,
                          const std::filesystem::path& scratch, std::unique_ptr<ChildProcess>& mock,
                          std::uint16_t& port) {
    port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    mock = std::make_unique<ChildProcess>(
        std::vector<std::string>{python.string(), script.string(), std::to_string(port)},
        entries(environment), scratch, scratch / "mock.txt");
    ASSERT_GT(mock->pid(), 0);
    const auto deadline = Clock::now() + 30s;
    while (!acceptsConnections(port) && mock->running() && Clock::now() < deadline)
        pause(50ms);
    ASSERT_TRUE(acceptsConnections(port)) << readFile(scratch / "mock.txt");
}

/// Claude Code's environment for a turn under `agentHome` against the stand-in on `port`, without telemetry,
/// updates or other traffic.
std::map<std::string, std::string> claudeTurnEnvironment(const std::filesystem::path& agentHome,
                                                         std::uint16_t port) {
    auto environment = agentEnvironment();
    environment["HOME"] = agentHome.string();
    environment["ANTHROPIC_BASE_URL"] = "http://127.0.0.1:" + std::to_string(port);
    environment["ANTHROPIC_API_KEY"] = "sk-ant-test";
    environment["DISABLE_TELEMETRY"] = "1";
    environment["DISABLE_AUTOUPDATER"] = "1";
    environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    return environment;
}

TEST(ClaudeCodeTurn, EveryHookOfTheTurnNamesTheNativeAgentProcess) {
    const auto python = findProgram("python3", {"/usr/bin/python3"});
    if (!python)
        GTEST_SKIP() << "python3 runs the stand-in of the Messages API; scripts/install-deps installs it";
    const auto mockScript = peerScript("mock_anthropic.py");
    ASSERT_TRUE(std::filesystem::exists(mockScript)) << mockScript;

    TemporaryDirectory directory{"vidav-claude"};
    const auto scratch = directory.path() / "scratch";
    const auto agentHome = directory.path() / "home";
    const auto work = directory.path() / "work";
    for (const auto& folder : {scratch, agentHome / ".claude", work})
        std::filesystem::create_directories(folder);

    const ClaudeCodeInstall claudeCode;
    std::optional<std::string> skip;
    ASSERT_NO_FATAL_FAILURE(installClaudeCode(claudeCode, scratch, skip));
    if (skip)
        GTEST_SKIP() << *skip;

    const auto socketPath = directory.path() / "hook.sock";
    ScriptedSocketServer server(socketPath, {.reply = std::string(allowDecisionBody)});

    // The model asks to run a command that is not read-only, so that the turn also asks for permission; the
    // bridge prints the server's allow, and only then does the command make its file.
    auto mockEnvironment = agentEnvironment();
    mockEnvironment["MOCK_COMMAND"] = "touch made-by-the-turn";
    std::unique_ptr<ChildProcess> mock;
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(startMessagesStandIn(*python, mockScript, mockEnvironment, scratch, mock, port));

    writeFile(agentHome / ".claude/settings.json",
              hookSettings({"SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest",
                            "PostToolUse", "Notification", "Stop", "SessionEnd"}));
    auto environment = claudeTurnEnvironment(agentHome, port);
    environment["VIDAV_SOCKET_PATH"] = socketPath.string();

    ChildProcess agent({claudeCode.executable().string(), "-p", "Make the file."}, entries(environment), work,
                       scratch / "agent.txt");
    ASSERT_GT(agent.pid(), 0);
    // The native executable itself is the agent's process: no interpreter runs it.
    EXPECT_EQ(ProcessInfo::executablePath(agent.pid()),
              std::filesystem::weakly_canonical(claudeCode.executable()).string());
    // Far beyond a turn on a loaded machine; a hung agent is killed rather than waited for.
    const auto status = agent.waitFor(240s);
    ASSERT_TRUE(status) << "the turn did not end within 240 s:\n" << readFile(scratch / "agent.txt");
    EXPECT_EQ(*status, 0) << readFile(scratch / "agent.txt");

    std::vector<std::string> events;
    for (const auto& request : server.requests()) {
        const auto parsed = parseJSON(request.bytes);
        ASSERT_TRUE(parsed && parsed->is_object()) << request.bytes;
        const JSONValue& event = *parsed;
        const std::string name = event.value("hook_event_name", "");
        SCOPED_TRACE(name);
        events.push_back(name);
        EXPECT_EQ(event.value("_source", ""), "claude");
        EXPECT_EQ(event.value("_via_plugin", false), true);
        EXPECT_EQ(event.value("_ppid", 0), agent.pid());
        const std::int64_t hookShell = event.value("_hook_ppid", std::int64_t{0});
        EXPECT_GT(hookShell, 0) << "the bridge's parent is the hook's shell";
        EXPECT_NE(hookShell, agent.pid());
    }
    for (const std::string_view expected :
         {"UserPromptSubmit", "PreToolUse", "PermissionRequest", "PostToolUse", "Stop"})
        EXPECT_NE(std::ranges::find(events, expected), events.end())
            << expected << " missing; the turn sent:\n"
            << ::testing::PrintToString(events) << "\n"
            << readFile(scratch / "agent.txt");
    EXPECT_TRUE(std::filesystem::exists(work / "made-by-the-turn"))
        << "the allow printed by the bridge let it run";
}

TEST(ClaudeCodeTurn, TheTranscriptLiesInTheEncodedProjectFolder) {
    const auto python = findProgram("python3", {"/usr/bin/python3"});
    if (!python)
        GTEST_SKIP() << "python3 runs the stand-in of the Messages API; scripts/install-deps installs it";
    TemporaryDirectory directory{"vidav-claude-folder"};
    const auto scratch = directory.path() / "scratch";
    const auto agentHome = directory.path() / "home";
    // Dots, underscores, blanks and characters beyond ASCII, one of them beyond the Basic Multilingual Plane.
    const auto work = directory.path() / "w" / "my_proj.x caf\xC3\xA9 \xF0\x9F\x98\x80";
    for (const auto& folder : {scratch, agentHome / ".claude", work})
        std::filesystem::create_directories(folder);

    const ClaudeCodeInstall claudeCode;
    std::optional<std::string> skip;
    ASSERT_NO_FATAL_FAILURE(installClaudeCode(claudeCode, scratch, skip));
    if (skip)
        GTEST_SKIP() << *skip;
    std::unique_ptr<ChildProcess> mock;
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(startMessagesStandIn(*python, peerScript("mock_anthropic.py"), agentEnvironment(),
                                                 scratch, mock, port));

    auto environment = claudeTurnEnvironment(agentHome, port);
    ChildProcess agent({claudeCode.executable().string(), "-p", "Say hello."}, entries(environment), work,
                       scratch / "agent.txt");
    ASSERT_GT(agent.pid(), 0);
    const auto status = agent.waitFor(240s);
    ASSERT_TRUE(status) << "the turn did not end within 240 s:\n" << readFile(scratch / "agent.txt");

    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(agentHome / ".claude/projects"))
        folders.push_back(entry.path().filename().string());
    const std::string expected = ClaudeProjectDir::encoded(std::filesystem::canonical(work).string());
    EXPECT_EQ(folders, std::vector<std::string>{expected}) << readFile(scratch / "agent.txt");
    bool hasTranscript = false;
    for (const auto& entry : std::filesystem::directory_iterator(agentHome / ".claude/projects" / expected))
        hasTranscript |= entry.path().extension() == ".jsonl";
    EXPECT_TRUE(hasTranscript);
}

TEST(ClaudeCodeTurn, ARateLimitedTurnsTranscriptGivesItsFailure) {
    const auto python = findProgram("python3", {"/usr/bin/python3"});
    if (!python)
        GTEST_SKIP() << "python3 runs the stand-in of the Messages API; scripts/install-deps installs it";
    TemporaryDirectory directory{"vidav-claude-limit"};
    const auto scratch = directory.path() / "scratch";
    const auto agentHome = directory.path() / "home";
    const auto work = directory.path() / "work";
    for (const auto& folder : {scratch, agentHome / ".claude", work})
        std::filesystem::create_directories(folder);

    const ClaudeCodeInstall claudeCode;
    std::optional<std::string> skip;
    ASSERT_NO_FATAL_FAILURE(installClaudeCode(claudeCode, scratch, skip));
    if (skip)
        GTEST_SKIP() << *skip;
    // This tree's copy of the stand-in answers every message request with a 429 rate-limit error.
    const auto mockScript = std::filesystem::path(paths::ownFixtures) / "peers" / "mock_anthropic.py";
    auto mockEnvironment = agentEnvironment();
    mockEnvironment["MOCK_STATUS"] = "429";
    std::unique_ptr<ChildProcess> mock;
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(startMessagesStandIn(*python, mockScript, mockEnvironment, scratch, mock, port));

    auto environment = claudeTurnEnvironment(agentHome, port);
    environment["CLAUDE_CODE_MAX_RETRIES"] = "1";
    ChildProcess agent({claudeCode.executable().string(), "-p", "say hello using bash"}, entries(environment),
                       work, scratch / "agent.txt");
    ASSERT_GT(agent.pid(), 0);
    const auto status = agent.waitFor(240s);
    ASSERT_TRUE(status) << "the turn did not end within 240 s:\n" << readFile(scratch / "agent.txt");

    const auto folder =
        agentHome / ".claude/projects" / ClaudeProjectDir::encoded(std::filesystem::canonical(work).string());
    std::string transcript;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jsonl")
            transcript = readFile(entry.path());
    ASSERT_FALSE(transcript.empty()) << readFile(scratch / "agent.txt");
    const auto scan = JSONLTailer::scanLines(transcript, std::nullopt, {});
    EXPECT_EQ(scan.delta.lastUserPrompt, "say hello using bash");
    ASSERT_TRUE(scan.delta.tailError) << transcript;
    EXPECT_EQ(scan.delta.tailError->reason, "rate limit");
    EXPECT_TRUE(scan.delta.tailError->isRateLimit);
    EXPECT_TRUE(scan.delta.tailError->occurredAt);
    EXPECT_EQ(JSONLTailer::scanForStatusSignals(transcript).error, scan.delta.tailError);
}

} // namespace
} // namespace vidav::testing
