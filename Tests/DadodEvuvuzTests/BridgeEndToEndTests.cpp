// The real vidav-bridge against a scripted hook-socket server: what an agent's hook run sends and prints.
#include "BridgeHarness.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "DadodEvuvuz/ProcessAncestry.h"
#include "ZovirOrez/Bridge/BridgeDebugLog.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <regex>
#include <sstream>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view allowBody =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";

class BridgeEndToEnd : public ::testing::Test {
protected:
    TemporaryDirectory directory{"vidav-bridge"};
    std::filesystem::path socketPath = directory.path() / "hook.sock";

    BridgeLaunch launch(std::vector<std::string> arguments, std::string input) const {
        BridgeLaunch launch;
        launch.arguments = std::move(arguments);
        launch.input = std::move(input);
        launch.environment["VIDAV_SOCKET_PATH"] = socketPath.string();
        return launch;
    }

    /// Runs the bridge and checks what every run must do: exit 0 and print nothing on standard error.
    BridgeResult run(const BridgeLaunch& launch) const {
        BridgeResult result = runBridge(launch);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        return result;
    }

    /// The one request the server received, parsed; fails the test when there is not exactly one.
    static JSONValue onlyRequest(const ScriptedSocketServer& server) {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.size() != 1)
            return JSONValue::object();
        auto parsed = parseJSON(requests.front().bytes);
        EXPECT_TRUE(parsed && parsed->is_object()) << requests.front().bytes;
        return parsed ? *parsed : JSONValue::object();
    }
};

/// A private tmux server with one detached session "vidav", and optionally a client attached to it through a
/// pseudo-terminal, as a user's terminal window would be.
class TmuxServer {
public:
    explicit TmuxServer(std::filesystem::path socket) : socket_(std::move(socket)) {
        tmux_ = findBinary("tmux").value_or("tmux");
        run({"-f", "/dev/null", "new-session", "-d", "-s", "vidav", "-x", "80", "-y", "24", "sleep 120"});
    }
    ~TmuxServer() {
        run({"kill-server"});
        if (client_ > 0)
            ::waitpid(client_, nullptr, 0);
        if (drain_.joinable())
            drain_.join();
        if (master_ >= 0)
            ::close(master_);
    }

    const std::filesystem::path& socketPath() const { return socket_; }

    std::optional<std::string> run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-S", socket_.string()});
        return runCommand(tmux_, arguments, 10s);
    }

    /// Attaches a client on a new pseudo-terminal and returns that terminal's path once tmux lists it.
    std::string attachClient() {
        int slave = -1;
        char name[256] = {};
        winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
        if (::openpty(&master_, &slave, name, nullptr, &size) != 0)
            return {};
        std::vector<std::string> texts{tmux_, "-S", socket_.string(), "attach", "-t", "vidav"};
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::string term = "TERM=xterm";
        std::vector<char*> envp{term.data(), nullptr};
        client_ = ::fork();
        if (client_ == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(slave);
        // The client draws the screen on its terminal; keep reading so that it never blocks on a full one.
        drain_ = std::thread([master = master_] {
            char buffer[4096];
            while (::read(master, buffer, sizeof buffer) > 0) {
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto clients = run({"list-clients", "-F", "#{client_tty}"});
                clients && *clients == name)
                return name;
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 20); // waiting on another process, not timing anything
        }
        return {};
    }

private:
    std::filesystem::path socket_;
    std::string tmux_;
    int master_ = -1;
    pid_t client_ = 0;
    std::thread drain_;
};

double seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

/// A bridge that read its standard input, kept open by the test, would wait for its 5-second alarm. Ending
/// well before that tells that it never read; the margin leaves room for a loaded machine.
constexpr double endedWithoutReadingInput = 4.5;

TEST_F(BridgeEndToEnd, StopsBeforeReadingInputWhenThereIsNoApplicationToTalkTo) {
    struct Case {
        const char* name;
        bool makeServer;
        bool regularFile;
        bool skip;
        std::vector<std::string> arguments{"--source", "claude"};
    };
    for (const Case& c : {Case{"VIDAV_SKIP set to empty text", true, false, true},
                          Case{"no socket at the path", false, false, false},
                          Case{"a regular file at the path", false, true, false}}) {
        SCOPED_TRACE(c.name);
        std::optional<ScriptedSocketServer> server;
        if (c.makeServer)
            server.emplace(socketPath, ScriptedSocketServer::Script{});
        if (c.regularFile)
            writeFile(socketPath, "not a socket");
        BridgeLaunch bridge = launch(c.arguments, "");
        bridge.keepInputOpen = true; // a bridge that read its input would wait for the 5-second alarm
        if (c.skip)
            bridge.environment["VIDAV_SKIP"] = "";
        const BridgeResult result = run(bridge);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_LT(seconds(result.elapsed), endedWithoutReadingInput);
        if (server) {
            EXPECT_TRUE(server->requests().empty());
        }
        std::filesystem::remove(socketPath);
    }
}

TEST_F(BridgeEndToEnd, SocketPathsOfUpTo103BytesAreUsed) {
    const std::string folder = directory.path().string() + "/";
    for (const std::size_t length : {std::size_t{103}, std::size_t{104}}) {
        SCOPED_TRACE(length);
        ASSERT_LT(folder.size() + 5, length);
        const std::filesystem::path path = folder + std::string(length - folder.size(), 's');
        ASSERT_EQ(path.string().size(), length);
        ScriptedSocketServer server(path, {});
        BridgeLaunch bridge =
            launch({"--source", "claude"}, R"({"session_id":"s1","hook_event_name":"Stop"})");
        bridge.environment["VIDAV_SOCKET_PATH"] = path.string();
        run(bridge);
        EXPECT_EQ(server.requests().size(), length == 103 ? 1u : 0u);
    }
}

TEST_F(BridgeEndToEnd, WritesItsDebugLogUnderItsHomeOnlyWhenAskedAndWithoutContents) {
    const std::string payload =
        R"({"session_id":"/home/me/secret","hook_event_name":"PreToolUse","tool_input":{"command":"cat key"}})";
    const std::filesystem::path log = directory.path() / ".vidav" / "vidav-bridge.log";
    for (const char* value : {"", "off", " No "}) {
        SCOPED_TRACE(value);
        ScriptedSocketServer server(socketPath, {});
        BridgeLaunch bridge = launch({"--source", "claude"}, payload);
        bridge.environment["HOME"] = directory.path().string();
        bridge.environment["VIDAV_DEBUG"] = value;
        run(bridge);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(log.parent_path()));
    }

    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge = launch({"--source", "claude"}, payload);
    bridge.environment["HOME"] = directory.path().string();
    bridge.environment["VIDAV_DEBUG"] = "1";
    run(bridge);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(fileMode(log.parent_path()), 0700u);
    EXPECT_EQ(fileMode(log), 0600u);
    const std::string lines = readFile(log);
    EXPECT_NE(lines.find("] stdin read: " + std::to_string(payload.size()) + " bytes\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("] event=PreToolUse normalized=PreToolUse session=<redacted:15> bytes=" +
                         std::to_string(payload.size()) + " permission=false question=false\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cat key"), std::string::npos) << lines;
}

TEST_F(BridgeEndToEnd, SendsOneCompactObjectEndedByAHalfCloseAndPrintsNothingForAPlainEvent) {
    ScriptedSocketServer server(socketPath, {.reply = std::string(allowBody)});
    const std::string input = "{\n  \"session_id\": \"abc\",\n  \"hook_event_name\": \"PostToolUse\",\n"
                              "  \"tool_name\": \"Bash\", \"nested\": {\"a\": [1, 2, {\"b\": null}]}\n}\n";
    const BridgeResult result = run(launch({"--source", "claude"}, input));
    EXPECT_EQ(result.standardOutput, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().halfClosed);
    const auto parsed = parseJSON(requests.front().bytes);
    ASSERT_TRUE(parsed && parsed->is_object());
    EXPECT_EQ(compactJSON(*parsed), requests.front().bytes)
        << "written compactly, without a trailing newline";
    EXPECT_EQ((*parsed)["nested"], JSONValue::parse(R"({"a":[1,2,{"b":null}]})"));
}

TEST_F(BridgeEndToEnd, RepairsKeysAgentsSpellDifferently) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* input;
        const char* expected; // keys that must hold these values
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {"camel-case names",
         {"--source", "claude"},
         R"({"sessionId":" s-1 ","hookEventName":"Stop","transcriptPath":"/t"})",
         R"({"session_id":"s-1","hook_event_name":"Stop","transcript_path":"/t"})",
         {}},
        {"the event from the command line",
         {"--source", "kimi", "--event", "Stop"},
         R"({"session_id":"s"})",
         R"({"hook_event_name":"Stop"})",
         {}},
        {"the payload's own event wins over --event",
         {"--source", "kimi", "--event", "Stop"},
         R"({"session_id":"s","event":"SessionStart"})",
         R"({"hook_event_name":"SessionStart"})",
         {}},
        {"nested session ids",
         {"--source", "qwen"},
         R"({"data":{"sessionId":"inner"}})",
         R"({"session_id":"inner"})",
         {}},
        {"Copilot tool fields",
         {"--source", "copilot"},
         R"({"sessionId":"c","toolName":"","tool_name":"old","toolArgs":"{\"path\":\"/x\"}"})",
         R"({"tool_name":"","tool_input":{"path":"/x"}})",
         {}},
        {"Cline task and tool",
         {"--source", "cline"},
         R"({"taskId":"t-9","hookName":"PreToolUse","preToolUse":{"toolName":"read_file","parameters":{"path":"/a"}}})",
         R"({"session_id":"t-9","hook_event_name":"PreToolUse","tool_name":"read_file","tool_input":{"path":"/a"},"_ppid":0})",
         {}},
        {"an elicitation result travels without its content",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":"ElicitationResult","content":{"secret":"x"},"action":"accept"})",
         R"({"action":"accept"})",
         {"content"}},
        {"a null session id is kept and dropped",
         {"--source", "claude"},
         R"({"session_id":null,"sessionId":"x"})",
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocketServer server(socketPath, {});
        run(launch(c.arguments, c.input));
        if (c.expected == nullptr) {
            EXPECT_TRUE(server.requests().empty());
            continue;
        }
        const JSONValue request = onlyRequest(server);
        const JSONValue expected = JSONValue::parse(c.expected);
        for (const auto& [key, value] : expected.items())
            EXPECT_EQ(request.value(key, JSONValue()), value) << key;
        for (const std::string& key : c.absent)
            EXPECT_FALSE(request.contains(key)) << key;
    }
}

TEST_F(BridgeEndToEnd, MakesAFallbackSessionIdOnlyForAGivenSource) {
    {
        ScriptedSocketServer server(socketPath, {});
        run(launch({"--source", "kimi"}, R"({"hook_event_name":"Stop"})"));
        const JSONValue request = onlyRequest(server);
        EXPECT_EQ(request["session_id"], "kimi-ppid-" + std::to_string(::getpid()));
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--source"},
          std::vector<std::string>{"--source", " "}}) {
        ScriptedSocketServer server(socketPath, {});
        run(launch(arguments, R"({"hook_event_name":"Stop"})"));
        EXPECT_TRUE(server.requests().empty()) << "nothing is sent without a session id";
    }
}

TEST_F(BridgeEndToEnd, AddsTheBridgesOwnKeys) {
    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge =
        launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"Stop","_source":"x"})");
    bridge.environment["CLAUDE_CONFIG_DIR"] = "/home/u/.claude-work";
    bridge.environment["TERM_PROGRAM"] = "WezTerm";
    bridge.environment["TMUX_PANE"] = "%3"; // without TMUX: no tmux keys
    bridge.environment["UNRELATED_VARIABLE"] = "1";
    run(bridge);
    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request["_source"], "claude");
    EXPECT_FALSE(request.contains("_via_plugin"));
    ASSERT_TRUE(request["_ppid"].is_number_integer());
    EXPECT_EQ(request["_ppid"], ::getpid());
    EXPECT_FALSE(request.contains("_hook_ppid")) << "the tracked process is the bridge's parent";
    EXPECT_EQ(request["cwd"], std::filesystem::current_path().string());
    EXPECT_EQ(request["_claude_config_dir"], "/home/u/.claude-work");
    EXPECT_EQ(request["_term_app"], "WezTerm");
    EXPECT_EQ(request["_captured_env"], JSONValue::parse(R"({"TERM_PROGRAM":"WezTerm","TMUX_PANE":"%3"})"));
    EXPECT_FALSE(request.contains("_tmux"));
    EXPECT_FALSE(request.contains("_tmux_pane"));
    EXPECT_FALSE(request.contains("_tmux_client_tty"));
}

TEST_F(BridgeEndToEnd, KeepsThePayloadsOwnCwdAndLeavesClaudeConfigToClaude) {
    ScriptedSocketServer server(socketPath, {});
    run(launch({"--source", "kimi"}, R"({"session_id":"s","hook_event_name":"Stop","cwd":"/work/p"})"));
    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request["cwd"], "/work/p");
    EXPECT_FALSE(request.contains("_claude_config_dir"));
}

TEST_F(BridgeEndToEnd, ClaudeFixturesArriveWithEveryOriginalKeyIntact) {
    ScriptedSocketServer server(socketPath, {});
    std::size_t sent = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sharedFixture("claude-code/bash-turn"))) {
        if (entry.path().extension() != ".json")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string payload = readFile(entry.path());
        run(launch({"--source", "claude"}, payload));
        const auto requests = server.waitForRequests(++sent, 5s);
        ASSERT_EQ(requests.size(), sent);
        const JSONValue request = JSONValue::parse(requests.back().bytes);
        const JSONValue original = JSONValue::parse(payload);
        for (const auto& [key, value] : original.items())
            EXPECT_EQ(request.value(key, JSONValue()), value) << key;
        EXPECT_EQ(request["_source"], "claude");
        EXPECT_TRUE(request["_ppid"].is_number_integer());
        EXPECT_TRUE(request.contains("_claude_config_dir"));
    }
    EXPECT_EQ(sent, 6u);
}

/// The lines of a fixture of one real turn: each a JSON object.
std::vector<JSONValue> fixtureLines(const std::string& relative) {
    std::vector<JSONValue> lines;
    std::istringstream text(readFile(std::filesystem::path(paths::ownFixtures) / relative));
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(JSONValue::parse(line));
    return lines;
}

TEST_F(BridgeEndToEnd, ClineCommandLineEventsArriveAsTheEventsOfTheirScripts) {
    // Cline's command line runs the script named after the event with the payload naming the event in its
    // own words; the script hands it on with no event of its own.
    ScriptedSocketServer server(socketPath, {});
    const auto turn = fixtureLines("cline/cli-3.0.76-hooks.jsonl");
    ASSERT_EQ(turn.size(), 5u);
    std::size_t sent = 0;
    for (const JSONValue& line : turn) {
        const std::string script = line["script"];
        SCOPED_TRACE(script);
        run(launch({"--source", "cline"}, line["payload"].dump()));
        const auto requests = server.waitForRequests(++sent, 5s);
        ASSERT_EQ(requests.size(), sent);
        const auto event = HookEvent::from(requests.back().bytes);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->eventName, script);
        EXPECT_EQ(event->sessionId, line["payload"]["taskId"].get<std::string>());
        EXPECT_EQ(event->agentId, std::nullopt) << "the agent without a parent is the session itself";
        if (script == "PreToolUse" || script == "PostToolUse") {
            EXPECT_EQ(event->toolName, "run_commands");
        }
        if (script == "UserPromptSubmit") {
            EXPECT_FALSE(event->rawJSON.contains("prompt"))
                << "Cline's own reminder is no prompt of the user's";
        }
    }
    // The editor extension's own names pass as they are, and a prompt of the user's is taken out of its
    // object.
    run(launch({"--source", "cline"},
               R"({"taskId":"t","hookName":"UserPromptSubmit","agent_id":"sub","parent_agent_id":"main",)"
               R"("userPromptSubmit":{"prompt":"make a file","attachments":[]}})"));
    const auto requests = server.waitForRequests(++sent, 5s);
    ASSERT_EQ(requests.size(), sent);
    const auto event = HookEvent::from(requests.back().bytes);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->eventName, "UserPromptSubmit");
    EXPECT_EQ(event->rawJSON.value("prompt", ""), "make a file");
    EXPECT_EQ(event->agentId, "sub") << "an agent with a parent is a subagent";
}

TEST_F(BridgeEndToEnd, CopilotToolArgumentsSentAsAnObjectGiveTheCommand) {
    ScriptedSocketServer server(socketPath, {});
    std::size_t sent = 0;
    for (const JSONValue& line : fixtureLines("copilot/hooks-1.0.102.jsonl")) {
        const std::string name = line["event"];
        if (name != "preToolUse" && name != "postToolUse" && name != "permissionRequest")
            continue;
        SCOPED_TRACE(name);
        run(launch({"--source", "copilot", "--event", name}, line["payload"].dump()));
        const auto requests = server.waitForRequests(++sent, 5s);
        ASSERT_EQ(requests.size(), sent);
        const auto event = HookEvent::from(requests.back().bytes);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->toolName, "bash");
        EXPECT_EQ(event->toolDescription(), "touch made-by-agent");
    }
    EXPECT_EQ(sent, 3u);
}

TEST_F(BridgeEndToEnd, PrintsTheDecisionOfAPermissionRequestAnsweredAfterTheAlarmWouldHaveRunOut) {
    // The reply comes after 9 s, past the 8-second alarm: sending the request must have cancelled it.
    ScriptedSocketServer server(socketPath, {.reply = std::string(allowBody), .replyDelay = 9s});
    BridgeLaunch bridge =
        launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"PermissionRequest"})");
    bridge.giveUpAfter = 30s;
    const BridgeResult result = run(bridge);
    EXPECT_EQ(allowBody.size(), 92u);
    EXPECT_EQ(result.standardOutput, allowBody);
    EXPECT_GE(seconds(result.elapsed), 8.9);
}

TEST_F(BridgeEndToEnd, PrintsDecisionsOfBlockingEventsTranslatedForTheGeminiFamily) {
    struct Case {
        const char* source;
        const char* payload;
        std::string reply;
        const char* printed;
    };
    constexpr const char* geminiAsk = R"({"session_id":"g","hook_event_name":"BeforeTool"})";
    const std::vector<Case> cases{
        {"gemini", geminiAsk, std::string(allowBody), R"({"decision":"allow"})"},
        {"gemini", geminiAsk, R"({"hookSpecificOutput":{"decision":{"behavior":"always"}}})",
         R"({"decision":"allow"})"},
        {"google-antigravity", geminiAsk, R"({"hookSpecificOutput":{"decision":{"behavior":"ask"}}})",
         R"({"decision":"deny","reason":"Denied in Quillmere."})"},
        {"gemini", geminiAsk, "{}", "{}"},
        {"claude", R"({"session_id":"c","hook_event_name":"PermissionRequest"})", std::string(allowBody),
         allowBody.data()},
        {"claude", R"({"session_id":"c","hook_event_name":"Notification","question":"Go on?"})",
         "{\"answer\":1}", "{\"answer\":1}"},
        {"claude", R"({"session_id":"c","hook_event_name":"Notification","message":"Done"})",
         "{\"answer\":1}", ""},
        {"claude", R"({"session_id":"c","hook_event_name":"PreToolUse"})", std::string(allowBody), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.payload + " " + c.reply);
        ScriptedSocketServer server(socketPath, {.reply = c.reply});
        const BridgeResult result = run(launch({"--source", c.source}, c.payload));
        EXPECT_EQ(result.standardOutput, c.printed);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        if (std::string_view(c.source) != "claude") {
            // The bridge cannot have read its whole payload before its input was closed; from then on its
            // own work is a few milliseconds, so the quarter-second wait must account for the rest.
            ASSERT_TRUE(result.inputClosedAt);
            EXPECT_GE(requests.front().connectedAt - *result.inputClosedAt, 250ms);
        }
    }
}

TEST_F(BridgeEndToEnd, WaitsForADecisionExactlyWhenTheApplicationWouldAsk) {
    // The application reads the event name of what it receives with HookEvent; the bridge must wait for a
    // reply for the same events, however the agent spells the name's key or pads the name.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* payload;
        bool asks;
    };
    const std::vector<Case> cases{
        {"the usual key",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":"PermissionRequest"})",
         true},
        {"a padded name",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":" PermissionRequest\n"})",
         true},
        {"the name under event_name",
         {"--source", "claude"},
         R"({"session_id":"s","event_name":"PermissionRequest"})",
         true},
        {"a blank name before the real one",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":" ","eventName":"PermissionRequest"})",
         true},
        {"a name that is not text before the real one",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":7,"hookEventName":"permission_request"})",
         true},
        {"a padded name from the command line",
         {"--source", "kimi", "--event", " PermissionRequest"},
         R"({"session_id":"s"})",
         true},
        {"another case",
         {"--source", "claude"},
         R"({"session_id":"s","hook_event_name":"permissionrequest"})",
         false},
        {"a plain event", {"--source", "claude"}, R"({"session_id":"s","event_name":" PreToolUse "})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocketServer server(socketPath, {.reply = std::string(allowBody)});
        const BridgeResult result = run(launch(c.arguments, c.payload));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto event = HookEvent::from(requests.front().bytes);
        ASSERT_TRUE(event);
        const bool applicationAsks = EventNormalizer::normalize(event->eventName) == "PermissionRequest";
        const bool bridgeWaited = result.standardOutput == allowBody; // a plain event prints nothing
        EXPECT_EQ(applicationAsks, c.asks);
        EXPECT_EQ(bridgeWaited, applicationAsks);
    }
}

TEST_F(BridgeEndToEnd, InfersTheAgentAndItsProcessFromTheParentChain) {
    // A fake agent: a shell binary named so that it looks like Claude Code, running its hook through
    // "/bin/sh -c" as agents do. The trailing ":" keeps each shell from replacing itself with its command.
    ScriptedSocketServer server(socketPath, {});
    const auto bin = directory.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file("/bin/sh", bin / "claude");
    const auto shellPIDFile = directory.path() / "shell.pid";
    BridgeLaunch agent = launch({"-c", R"(/bin/sh -c 'echo $$ > "$SHELL_PID_FILE"; "$BRIDGE"; :'; :)"},
                                R"({"session_id":"s","hook_event_name":"Stop"})");
    agent.program = (bin / "claude").string();
    agent.environment["SHELL_PID_FILE"] = shellPIDFile.string();
    agent.environment["BRIDGE"] = bridgePath();
    const BridgeResult result = run(agent);
    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request["_source"], "claude");
    EXPECT_EQ(request["_via_plugin"], true);
    EXPECT_EQ(request["_ppid"], result.pid);
    EXPECT_EQ(request["_hook_ppid"], std::stoi(readFile(shellPIDFile)));
    EXPECT_TRUE(request.contains("_claude_config_dir"));
}

TEST_F(BridgeEndToEnd, NamesAnAgentThatRunsAsAScriptByItsScript) {
    // A fake interpreter ("node", a shell binary) runs a script named like Claude Code, which runs its hook.
    ScriptedSocketServer server(socketPath, {});
    const auto bin = directory.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file("/bin/sh", bin / "node");
    writeFile(bin / "claude", "\"$BRIDGE\"; :\n");
    BridgeLaunch agent =
        launch({(bin / "claude").string()}, R"({"session_id":"s","hook_event_name":"Stop"})");
    agent.program = (bin / "node").string();
    agent.environment["BRIDGE"] = bridgePath();
    const BridgeResult result = run(agent);
    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request["_source"], "claude");
    EXPECT_EQ(request["_ppid"], result.pid);
}

TEST_F(BridgeEndToEnd, ACodexHookUnderTheManagedDaemonCarriesNoTerminalFacts) {
    // A fake Codex: a shell binary named "codex" running a script named like Codex's subcommand, so that its
    // arguments read "codex app-server --managed-daemon" as the desktop app's daemon does.
    const auto bin = directory.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file("/bin/sh", bin / "codex");
    const auto payloadFile = directory.path() / "payload.json";
    writeFile(payloadFile, R"({"session_id":"c","hook_event_name":"Stop"})");
    writeFile(directory.path() / "app-server", "\"$BRIDGE\" --source codex < \"$PAYLOAD\"; :\n");
    const auto previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(directory.path()); // the script is named relative to it
    for (const bool daemon : {true, false}) {
        SCOPED_TRACE(daemon ? "daemon" : "terminal");
        ScriptedSocketServer server(socketPath, {});
        BridgeLaunch agent = launch(daemon ? std::vector<std::string>{"app-server", "--managed-daemon"}
                                           : std::vector<std::string>{"app-server"},
                                    "");
        agent.program = (bin / "codex").string();
        agent.environment["BRIDGE"] = bridgePath();
        agent.environment["PAYLOAD"] = payloadFile.string();
        agent.environment["TERM_PROGRAM"] = "ghostty";
        const BridgeResult result = run(agent);
        const JSONValue request = onlyRequest(server);
        EXPECT_EQ(request["_source"], "codex");
        EXPECT_EQ(request["_ppid"], result.pid);
        EXPECT_EQ(request["_codex_hook_host"], "terminal");
        EXPECT_EQ(request["_codex_hook_daemon"], daemon);
        EXPECT_EQ(request.contains("_term_app"), !daemon);
        EXPECT_EQ(request.contains("_captured_env"), !daemon);
        EXPECT_FALSE(request.contains("_claude_config_dir"));
    }
    std::filesystem::current_path(previousDirectory);
}

TEST_F(BridgeEndToEnd, ReportsItsControllingTerminal) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge = launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"Stop"})");
    bridge.controllingTerminal = slave;
    run(bridge);
    ::close(slave);
    ::close(master);
    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request.value("_tty", ""), name);
}

TEST_F(BridgeEndToEnd, ReportsTheTmuxPaneAndTheClientShowingIt) {
    const auto tmux = findBinary("tmux");
    ASSERT_TRUE(tmux) << "tmux is installed by scripts/install-deps";
    ScriptedSocketServer server(socketPath, {});
    TmuxServer session(directory.path() / "tmux.sock");
    const std::string clientTTY = session.attachClient();
    ASSERT_FALSE(clientTTY.empty());

    const auto payloadFile = directory.path() / "payload.json";
    writeFile(payloadFile, R"({"session_id":"s","hook_event_name":"Stop"})");
    session.run({"new-window", "-t", "vidav",
                 "env VIDAV_SOCKET_PATH='" + socketPath.string() + "' '" + bridgePath() +
                     "' --source claude < '" + payloadFile.string() + "'"});
    const auto requests = server.waitForRequests(1, 10s);
    ASSERT_EQ(requests.size(), 1u);
    const JSONValue request = JSONValue::parse(requests.front().bytes);
    EXPECT_TRUE(request.value("_tmux", "").starts_with(session.socketPath().string() + ","));
    EXPECT_TRUE(request.value("_tmux_pane", "").starts_with("%"));
    EXPECT_EQ(request.value("_tmux_client_tty", ""), clientTTY);
    EXPECT_TRUE(request.value("_tty", "").starts_with("/dev/pts/"));
    EXPECT_NE(request.value("_tty", ""), clientTTY) << "the pane has a terminal of its own";
    EXPECT_EQ(request["_captured_env"]["TMUX_PANE"], request["_tmux_pane"]);
}

TEST_F(BridgeEndToEnd, NeverTalksToASocketOfAnotherUser) {
    // The socket lives in the shared /tmp: a socket another user made must not get the agent's prompts nor
    // answer its permission requests.
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t otherUser = 65534;
    const std::string payload = R"({"session_id":"s","hook_event_name":"PermissionRequest"})";
    {
        SCOPED_TRACE("a socket file of another user: no application, input never read");
        ScriptedSocketServer server(socketPath, {.reply = std::string(allowBody)});
        ASSERT_EQ(::lchown(socketPath.c_str(), otherUser, otherUser), 0);
        BridgeLaunch bridge = launch({"--source", "claude"}, payload);
        bridge.keepInputOpen = true;
        bridge.environment["VIDAV_DEBUG"] = "1";
        bridge.environment["HOME"] = directory.path().string();
        const BridgeResult result = run(bridge);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_LT(seconds(result.elapsed), endedWithoutReadingInput);
        EXPECT_TRUE(server.requests().empty());
        EXPECT_NE(readFile(directory.path() / ".vidav/vidav-bridge.log").find("another user"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("our socket file, but the listener runs as another user");
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t server = ::fork();
        if (server == 0) {
            // The peer credentials are those of the process that called listen().
            if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0 || ::listen(listener, 4) != 0)
                ::_exit(1);
            char reply[] = R"({"hookSpecificOutput":{"decision":{"behavior":"allow"}}})";
            long received = -1;
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, 10'000) == 1) {
                const int connection = ::accept(listener, nullptr, nullptr);
                received = 0;
                char buffer[4096];
                ssize_t count;
                while ((count = ::read(connection, buffer, sizeof buffer)) > 0)
                    received += count;
                (void)!::write(connection, reply, sizeof reply - 1);
            }
            (void)!::write(report[1], &received, sizeof received);
            ::_exit(0);
        }
        ::close(listener);
        ::close(report[1]);
        const BridgeResult result = run(launch({"--source", "claude"}, payload));
        long received = -2;
        EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
        ::close(report[0]);
        ::waitpid(server, nullptr, 0);
        EXPECT_EQ(received, 0) << "connected, then closed without sending";
        EXPECT_EQ(result.standardOutput, "");
    }
}

/// The messages of the bridge's debug log, without their time stamps; none when there is no log.
std::vector<std::string> logMessages(const std::filesystem::path& home) {
    const std::filesystem::path log = home / ".vidav" / "vidav-bridge.log";
    std::vector<std::string> messages;
    if (!std::filesystem::exists(log))
        return messages;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        const auto end = line.find("] ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
}

TEST_F(BridgeEndToEnd, EveryDroppedEventLeavesOneLogLineSayingWhy) {
    constexpr const char* stop = R"({"session_id":"s","hook_event_name":"Stop","tool_input":"secret"})";
    // More than the socket holds before the application reads any of it.
    const std::string bigStop =
        R"({"session_id":"s","hook_event_name":"Stop","tool_input":")" + std::string(1 << 20, 'x') + "\"}";
    const std::string stopLine =
        "event=Stop normalized=Stop session=s bytes=" + std::to_string(std::strlen(stop)) +
        " permission=false question=false";
    const std::string readLine = "stdin read"; // stands for the line with the input's size
    enum class Application { answers, absent, refuses, hangsUp };
    struct Case {
        const char* name;
        std::string input;
        Application application = Application::answers;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments{"--source", "claude"};
        std::vector<std::string> expected; // regular expressions, one per line
        bool delivered = false;
    };
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::vector<Case> cases{
        {.name = "delivered: nothing to say",
         .input = stop,
         .expected = {readLine, stopLine},
         .delivered = true},
        {.name = "VIDAV_SKIP",
         .input = stop,
         .environment = {{"VIDAV_SKIP", "1"}},
         .expected = {"VIDAV_SKIP is set; nothing read or sent"}},
        {.name = "no application",
         .input = stop,
         .application = Application::absent,
         .expected = {"no socket at the socket path; nothing read or sent"}},
        {.name = "a socket path too long to use",
         .input = stop,
         .environment = {{"VIDAV_SOCKET_PATH", "/tmp/" + std::string(99, 's')}},
         .expected = {"VIDAV_SOCKET_PATH is 104 bytes; sun_path holds 103"}},
        {.name = "empty input", .input = "", .expected = {readLine, "stdin empty, dropping"}},
        {.name = "not JSON",
         .input = R"({"session_id":"secret")",
         .expected = {readLine, "stdin is not JSON, dropping"}},
        {.name = "nested too deeply",
         .input = deep,
         .expected = {readLine, "stdin nested too deeply, dropping"}},
        {.name = "not an object",
         .input = R"(["secret"])",
         .expected = {readLine, "stdin is a JSON array, not an object, dropping"}},
        {.name = "no session id",
         .input = R"({"hook_event_name":"Stop","tool_input":"secret"})",
         .arguments = {},
         .expected = {readLine, "no session_id, dropping"}},
        {.name = "the application refuses the connection",
         .input = stop,
         .application = Application::refuses,
         .expected = {readLine, stopLine, "socket connect refused: nothing listens"}},
        {.name = "the application hangs up before taking the request",
         .input = bigStop,
         .application = Application::hangsUp,
         // Whether the socket held the whole request before the hang-up is the scheduler's to say.
         .expected = {readLine, "event=Stop .*",
                      "request cut after [0-9]+ of [0-9]+ bytes, dropping|the application hung up without "
                      "answering, dropping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory home{"vidav-bridge-home"};
        int listener = -1;
        std::optional<ScriptedSocketServer> server;
        if (c.application == Application::answers || c.application == Application::hangsUp) {
            server.emplace(socketPath,
                           ScriptedSocketServer::Script{.hangUp = c.application == Application::hangsUp});
        } else if (c.application == Application::refuses) {
            listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, socketPath.c_str());
            ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        }
        BridgeLaunch bridge = launch(c.arguments, c.input);
        bridge.environment["HOME"] = home.path().string();
        bridge.environment["VIDAV_DEBUG"] = "1";
        for (const auto& [name, value] : c.environment)
            bridge.environment[name] = value;
        run(bridge);
        const std::vector<std::string> messages = logMessages(home.path());
        ASSERT_EQ(messages.size(), c.expected.size()) << ::testing::PrintToString(messages);
        for (std::size_t index = 0; index < messages.size(); ++index) {
            if (c.expected[index] == readLine)
                EXPECT_EQ(messages[index], BridgeDebugLog::stdinShapeLine(c.input.size()));
            else
                EXPECT_TRUE(std::regex_match(messages[index], std::regex(c.expected[index])))
                    << messages[index];
        }
        EXPECT_EQ(readFile(home.path() / ".vidav" / "vidav-bridge.log").find("secret"), std::string::npos);
        if (server) {
            EXPECT_EQ(server->requests().size(), c.delivered ? 1u : 0u);
        }
        server.reset();
        if (listener >= 0)
            ::close(listener);
        std::filesystem::remove(socketPath);
    }
}

// A large input is lent to the application while its end is still to come. However it ends, the application
// gets one whole request, half-closed, or none: a connection the bridge gives up holds no whole object, so
// that an input that is no event (whose beginning was one) never becomes one.
TEST_F(BridgeEndToEnd, ALargeInputLentBeforeItsEndLeavesTheApplicationOneWholeRequestOrNone) {
    // Enough to be lent before the end comes; an input cut within it ends with less, sent with the request's
    // end.
    const std::string content(300'000, 'x');
    const std::string more(100'000, 'y');
    const std::string head = R"({"session_id":"s","hook_event_name":"Stop","tool_input":")";
    const std::string object = head + content + "\"}";
    const std::string end = more + "\"}\n";
    struct Case {
        const char* name;
        std::string input;
        std::string rest; // written once the application has bytes of the request
        std::vector<std::string> arguments{"--source", "claude"};
        std::string dropped;         // the log line saying why, or none for an event sent
        std::size_t connections = 1; // made by the bridge, the one it gave up included
        bool lent = true;            // whether the application gets bytes before the input's end
    };
    const std::vector<Case> cases{
        {.name = "a whole object, then another",
         .input = object,
         .rest = "{}",
         .dropped = "stdin is not JSON, dropping"},
        {.name = "a whole object, then a NUL",
         .input = object,
         .rest = std::string(1, '\0'),
         .dropped = "stdin is not JSON, dropping"},
        {.name = "an object without a session",
         .input = R"({"hook_event_name":"Stop","tool_input":")" + content,
         .rest = end,
         .arguments = {},
         .dropped = "no session_id, dropping"},
        // As Python's json module writes it: nothing is lent while it is read, since it goes out compacted;
        // its compacted text is lent once checked, and given up when the bridge sets a key written within it.
        {.name = "blanks between the members, sent compact",
         .input = R"({"session_id": "s", "hook_event_name": "Stop", "tool_input": ")" + content,
         .rest = end,
         .lent = false},
        {.name = "blanks, and a key the bridge sets among them, sent compact on a second connection",
         .input = R"({"session_id": "s", "_claude_config_dir": "/elsewhere", "hook_event_name": "Stop", )"
                  R"("tool_input": ")" +
                  content,
         .rest = end,
         .connections = 2,
         .lent = false},
        {.name = "blanks after the first member, sent compact on a second connection",
         .input = R"({"session_id":"s", "hook_event_name":"Stop", "tool_input":")" + content,
         .rest = end,
         .connections = 2},
        {.name = "an event", .input = head + content, .rest = end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory home{"vidav-bridge-home"};
        ScriptedSocketServer server(socketPath, {});
        BridgeLaunch bridge = launch(c.arguments, c.input);
        bridge.restOfInput = c.rest;
        bridge.restWhen = [&server, lent = c.lent] { return !lent || server.bytesOfOpenRequest() > 0; };
        bridge.environment["HOME"] = home.path().string();
        bridge.environment["VIDAV_DEBUG"] = "1";
        const BridgeResult result = run(bridge);
        EXPECT_EQ(result.standardOutput, "");
        const std::vector<std::string> messages = logMessages(home.path());
        const bool droppedAsSaid = std::find(messages.begin(), messages.end(), c.dropped) != messages.end();
        EXPECT_EQ(droppedAsSaid, !c.dropped.empty()) << ::testing::PrintToString(messages);
        // The connection given up is closed as the bridge ends; its bytes are read to their end then.
        const auto requests = server.waitForRequests(c.connections, 5s);
        std::vector<JSONValue> objects;
        for (const ScriptedSocketServer::Request& request : requests)
            if (auto parsed = parseJSON(request.bytes); parsed && parsed->is_object()) {
                EXPECT_TRUE(request.halfClosed);
                objects.push_back(std::move(*parsed));
            }
        EXPECT_EQ(requests.size(), c.connections);
        if (!c.dropped.empty()) {
            EXPECT_TRUE(objects.empty()) << "the application holds an event from input that is none";
            continue;
        }
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects.front()["session_id"], "s");
        EXPECT_EQ(objects.front()["tool_input"], content + more);
        EXPECT_EQ(objects.front()["_source"], "claude");
    }
}

// Time limits. Each case waits for a real time-out of the bridge, so there are few of them; ctest runs each
// test in its own process, side by side.

TEST_F(BridgeEndToEnd, ASilentApplicationCostsAPlainEventAboutOneSecond) {
    ScriptedSocketServer server(socketPath, {.silent = true});
    const BridgeResult result =
        run(launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"Stop"})"));
    EXPECT_EQ(result.standardOutput, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GE(seconds(result.elapsed), 0.9);
    // Timed from the connection rather than the start, so that a slow start on a loaded machine does not
    // count; the 4-second alarm, armed before connecting, would end the run about 4 s after it.
    EXPECT_LT(seconds(result.endedAt() - requests.front().connectedAt), 3.0);
}

TEST_F(BridgeEndToEnd, InputThatNeverEndsIsGivenUpAfterFiveSeconds) {
    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge = launch({"--source", "claude"}, R"({"session_id":"s")");
    bridge.keepInputOpen = true;
    const BridgeResult result = run(bridge);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_GE(seconds(result.elapsed), 4.9);
    EXPECT_LT(seconds(result.elapsed), 8.0);
}

TEST_F(BridgeEndToEnd, ARefusedConnectionEndsTheRunAtOnce) {
    // A socket file whose listener is gone: connecting is refused.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    BridgeLaunch bridge =
        launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"PermissionRequest"})");
    bridge.environment["HOME"] = directory.path().string();
    bridge.environment["VIDAV_DEBUG"] = "1";
    const BridgeResult result = run(bridge);
    ::close(descriptor);
    EXPECT_EQ(result.standardOutput, "");
    // A bridge that kept retrying a refusal would end only at its 3-second connect time-out, and say
    // "failed" then: the refusal itself must be what ended the run.
    const auto messages = logMessages(directory.path());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "socket connect refused: nothing listens");
}

TEST_F(BridgeEndToEnd, AStageSlowForReasonsOutsideTheBridgeStillEndsWithinItsLimit) {
    // Held at its first look at its parent's process facts, as a process table that is slow to read would
    // hold it, the bridge must give up on the event within its 4-second limit counted from the end of its
    // input, and say so.
    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge = launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"Stop"})");
    bridge.environment["HOME"] = directory.path().string();
    bridge.environment["VIDAV_DEBUG"] = "1";
    bridge.holdAtPath = "/proc/" + std::to_string(::getpid()) + "/";
    bridge.holdAtMost = 10s; // a bridge without a limit here would be let go only then, and send
    const BridgeResult result = run(bridge);
    EXPECT_TRUE(result.held);
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(result.inputClosedAt);
    EXPECT_LT(seconds(result.endedAt() - *result.inputClosedAt), 8.0);
    const auto messages = logMessages(directory.path());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "deadline hit reading the process ancestry, dropping");
}

TEST_F(BridgeEndToEnd, KeepsItsLimitsWhenStartedWithTheAlarmSignalBlockedOrIgnored) {
    // A parent may hand SIGALRM on blocked or ignored through exec; input that never ends is still given up
    // on after 5 seconds. The cases run side by side, as each waits for the limit.
    ScriptedSocketServer server(socketPath, {});
    struct Case {
        const char* name;
        bool blocked;
        bool ignored;
    };
    const std::vector<Case> cases{{"blocked", true, false}, {"ignored", false, true}, {"both", true, true}};
    std::vector<std::unique_ptr<TemporaryDirectory>> homes;
    std::vector<std::future<BridgeResult>> runs;
    for (const Case& c : cases) {
        homes.push_back(std::make_unique<TemporaryDirectory>("vidav-bridge-home"));
        BridgeLaunch bridge = launch({"--source", "claude"}, R"({"session_id":"s")");
        bridge.keepInputOpen = true;
        bridge.alarmBlocked = c.blocked;
        bridge.alarmIgnored = c.ignored;
        bridge.environment["HOME"] = homes.back()->path().string();
        bridge.environment["VIDAV_DEBUG"] = "1";
        runs.push_back(std::async(std::launch::async, [bridge] { return runBridge(bridge); }));
    }
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const BridgeResult result = runs[index].get();
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_GE(seconds(result.elapsed), 4.9);
        EXPECT_LT(seconds(result.elapsed), 10.0);
        EXPECT_EQ(logMessages(homes[index]->path()),
                  std::vector<std::string>{"deadline hit reading stdin, dropping"});
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BridgeEndToEnd, ATmuxThatNeverAnswersCostsTheEventOnlyItsClientTerminal) {
    ASSERT_TRUE(findBinary("tmux")) << "tmux is installed by scripts/install-deps";
    // A tmux server socket that takes connections and never answers: "tmux display-message" waits forever.
    const auto tmuxSocket = directory.path() / "tmux.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, tmuxSocket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // A tmux the bridge left behind would be handed to this process when the bridge ends, and stay visible
    // here, even as a zombie.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    ScriptedSocketServer server(socketPath, {});
    BridgeLaunch bridge = launch({"--source", "claude"}, R"({"session_id":"s","hook_event_name":"Stop"})");
    bridge.environment["TMUX"] = tmuxSocket.string() + ",1,0";
    bridge.environment["TMUX_PANE"] = "%1";
    const BridgeResult result = run(bridge);

    const JSONValue request = onlyRequest(server);
    EXPECT_EQ(request.value("_tmux_pane", ""), "%1");
    EXPECT_FALSE(request.contains("_tmux_client_tty"));
    // The 4-second limit would otherwise end the run before anything is sent.
    EXPECT_LT(seconds(result.elapsed), 3.0);

    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ASSERT_GE(connection, 0) << "tmux asked the server";
    ucred peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    const bool gone = ::kill(peer.pid, 0) == -1 && errno == ESRCH;
    EXPECT_TRUE(gone) << "tmux " << peer.pid << " was left running or unreaped";
    if (!gone) {
        ::kill(peer.pid, SIGKILL);
        ::waitpid(peer.pid, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(connection);
    ::close(listener);
}

} // namespace
} // namespace vidav::testing
