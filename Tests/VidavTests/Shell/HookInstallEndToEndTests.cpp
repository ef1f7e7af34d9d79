// The application installs its hooks at launch into the agents' own files, and what it writes works: each
// written command, run as its agent runs it, puts a card of that agent into the saved sessions.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

struct Agent {
    std::string source;
    std::string file; // under the home
};

struct WrittenHook {
    std::string event;
    std::string command;
};

/// Our command for a prompt event (else the first event) in a JSON hook file, whatever its dialect.
std::optional<WrittenHook> hookInJSON(const std::string& text, const std::string& configKey) {
    const JSONValue root = JSONValue::parse(text, nullptr, false);
    if (!root.is_object() || !root.contains(configKey) || !root[configKey].is_object())
        return std::nullopt;
    std::optional<WrittenHook> chosen;
    for (auto it = root[configKey].begin(); it != root[configKey].end(); ++it) {
        for (const JSONValue& element : it.value()) {
            std::vector<JSONValue> entries{element};
            if (element.contains("hooks"))
                entries.assign(element["hooks"].begin(), element["hooks"].end());
            for (const JSONValue& entry : entries) {
                const std::string command = entry.value("command", entry.value("bash", ""));
                if (command.find(".vidav/") == std::string::npos)
                    continue;
                const bool prompt = lowercased(it.key()).find("prompt") != std::string::npos;
                if (!chosen || prompt)
                    chosen = WrittenHook{it.key(), command};
                if (prompt)
                    return chosen;
            }
        }
    }
    return chosen;
}

/// Our command for UserPromptSubmit in Kimi's "[[hooks]]" tables.
std::optional<WrittenHook> hookInKimi(const std::string& text) {
    static const std::regex table(R"re(event = "UserPromptSubmit"\ncommand = "([^"]*)")re");
    std::smatch match;
    if (!std::regex_search(text, match, table))
        return std::nullopt;
    return WrittenHook{"UserPromptSubmit", match[1].str()};
}

class HookInstallEndToEnd : public ::testing::Test {
protected:
    HookInstallEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~HookInstallEndToEnd() override {
        for (const pid_t pid : agentPids)
            ::kill(pid, SIGKILL);
        ::unlink(SocketPath::path().c_str());
    }

    std::optional<WrittenHook> writtenHook(const Agent& agent) const {
        const fs::path file = home.path() / agent.file;
        if (!fs::exists(file))
            return std::nullopt;
        const std::string text = readFile(file);
        return agent.source == "kimi" ? hookInKimi(text) : hookInJSON(text, "hooks");
    }

    /// Runs `hook` as its agent would: "/bin/sh -c" with the payload on standard input, under a parent named
    /// "claude" for Claude Code, whose wrapper tells the agent by its parent. The agent's process lives on
    /// after its hook, as a running agent's does (the cleanup sweep takes away the card of an agent that is
    /// gone), until the test ends.
    void runAsAgent(const Agent& agent, const WrittenHook& hook) {
        JSONValue payload = JSONValue::object();
        const std::string session = agent.source + "-e2e-session";
        payload["session_id"] = session;
        payload["sessionId"] = session;
        payload["conversation_id"] = session;
        payload["hook_event_name"] = hook.event;
        payload["cwd"] = (home.path() / "work").string();
        payload["prompt"] = "hello from " + agent.source;
        const fs::path payloadFile = home.path() / (agent.source + "-payload.json");
        writeFile(payloadFile, payload.dump());

        ::setenv("AGENT_COMMAND", hook.command.c_str(), 1);
        ::setenv("PAYLOAD_FILE", payloadFile.c_str(), 1);
        ::setenv("FAKE_CLAUDE", (home.path() / "bin/claude").c_str(), 1);
        const std::string shell = agent.source == "claude" ? "\"$FAKE_CLAUDE\"" : "/bin/sh";
        const fs::path pidFile = home.path() / (agent.source + ".pid");
        ::setenv("AGENT_PID_FILE", pidFile.c_str(), 1);
        // The agent's shell runs the command, then waits on a child, saying both pids once the command has
        // returned.
        const std::string line =
            "cd \"$HOME/work\" && (" + shell +
            " -c \"$AGENT_COMMAND; sleep 3600 & echo \\$\\$ \\$! > '$AGENT_PID_FILE'; wait\"" +
            " < \"$PAYLOAD_FILE\" > /dev/null 2>&1 &)";
        EXPECT_EQ(std::system(line.c_str()), 0) << agent.source << ": " << hook.command;
        ASSERT_TRUE(testing::waitFor([&] {
            return fs::exists(pidFile) && readFile(pidFile).find('\n') != std::string::npos;
        })) << agent.source;
        std::istringstream pids(readFile(pidFile));
        for (pid_t pid = 0; pids >> pid;)
            agentPids.push_back(pid);
    }

    std::vector<pid_t> agentPids;

    testing::ScopedVariable homeVariable{"HOME"};
    testing::ScopedVariable agentCommand{"AGENT_COMMAND"};
    testing::ScopedVariable payloadFile{"PAYLOAD_FILE"};
    testing::ScopedVariable fakeClaude{"FAKE_CLAUDE"};
    testing::ScopedVariable agentPidFile{"AGENT_PID_FILE"};
    testing::TemporaryDirectory home{"vidav-install-e2e"};
};

TEST_F(HookInstallEndToEnd, EveryAgentsWrittenCommandBringsItsCardIn) {
    const std::vector<Agent> agents{
        {"claude", ".claude/settings.json"},      {"gemini", ".gemini/settings.json"},
        {"cursor", ".cursor/hooks.json"},         {"qwen", ".qwen/settings.json"},
        {"copilot", ".copilot/hooks/vidav.json"}, {"kimi", ".kimi/config.toml"},
        {"mine", ".mine/settings.json"}};
    for (const char* folder :
         {".claude", ".gemini", ".cursor", ".qwen", ".copilot", ".kimi", ".mine", "work", "bin"})
        fs::create_directories(home.path() / folder);
    fs::copy_file("/bin/sh", home.path() / "bin/claude");
    // The built application has no bridge beside it; the one an earlier install left is used.
    fs::create_directories(home.path() / ".vidav");
    fs::copy_file(vidav::testing::paths::bridge, home.path() / ".vidav/vidav-bridge");
    // The user's own agent, switched on; the built-in ones are on because their folders are there.
    JSONValue custom = JSONValue::array();
    custom.push_back({{"name", "Mine"},
                      {"source", "mine"},
                      {"configPath", ".mine/settings.json"},
                      {"format", "claude"},
                      {"configKey", "hooks"}});
    JSONValue settings = JSONValue::object();
    settings["custom_cli_configs_v1"] = custom.dump();
    settings["cli_enabled_mine"] = true;
    fs::create_directories(home.path() / ".config/vidav");
    writeFile(home.path() / ".config/vidav/settings.json", settings.dump());

    testing::AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor([&] {
        for (const Agent& agent : agents)
            if (!writtenHook(agent))
                return false;
        return testing::socketPresent();
    })) << app.output();

    ::setenv("HOME", home.path().c_str(), 1);
    for (const Agent& agent : agents)
        runAsAgent(agent, *writtenHook(agent));

    // The bridge has handed every event over once the agents' commands return; the save on SIGTERM holds
    // them.
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();
    const fs::path sessions = home.path() / ".vidav" / SessionPersistence::fileName;
    const auto records = SessionPersistence::decodeRecords(readFile(sessions));
    ASSERT_TRUE(records) << readFile(sessions);
    std::set<std::string> sources;
    for (const PersistedSession& record : *records)
        sources.insert(record.source);
    for (const Agent& agent : agents)
        EXPECT_TRUE(sources.contains(agent.source)) << agent.source << " in " << readFile(sessions);
}

} // namespace
} // namespace vidav
