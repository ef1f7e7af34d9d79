// The diagnostics export over what real agents left in a home: the installer's own hooks in Claude Code's
// and Codex's files (with the user's secrets beside them in Claude's), a real Claude Code turn that ran them
// through the real bridge into the application's hook server and cards, and then the export as the About
// page starts it. The archive holds the turn's card and events, yet nothing the user typed, nothing the
// model answered, no secret and no path naming the home.
#include "Vidav/Diagnostics/DiagnosticsExporter.h"

#include "../AppState/AppStateTestSupport.h"
#include "../HookServer/HookServerHarness.h"
#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/DiagnosticsStateReaders.h"
#include "ZipMembers.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;

const char* const claudeRelease = "node_modules/@anthropic-ai/claude-code/bin/claude.exe";

// Words no file of the archive may hold: what the user typed, what the model and the tool answered, and the
// secrets of Claude Code's settings.
constexpr std::string_view turnPrompt = "Quokka-lantern-5528: count the marbles in the attic";
constexpr std::string_view modelReply = "Saffron-heron-7734 counted forty-two marbles";
constexpr std::string_view toolWords = "tangerine-walrus-3391";
constexpr std::string_view envSecret = "envsecret-PLUM-77Q2-value";
constexpr std::string_view mcpBearer = "bearer-MAGPIE-9K4W-token";
constexpr std::string_view mcpUser = "diaguser-OTTER";
constexpr std::string_view mcpPassword = "DiagPassw0rd-HERON";
constexpr std::string_view botToken = "AAH-KESTREL-5Q8Z-bottokenabcdefgh";
constexpr std::string_view registryToken = "npmrule-WREN-4T7Y-secret";

class DiagnosticsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The installer's and the archive's home is the test's; the installer copies the build's bridge.
        VidavHome::setCurrent(VidavHome(home.string()));
        SettingsStore::setDefaultsOverride(store);
        ConfigInstaller::installCustomCLIConfigsProvider(&SettingsStore::defaults);
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::resetClaudeVersionCache();
        ConfigInstaller::setBridgeOrigin(fs::path(testing::paths::bridge).parent_path() / "vidav");
        SessionPersistence::setDefaultDirectoryOverride(home / ".vidav");
        ::unlink(SocketPath::path().c_str());
    }
    void TearDown() override {
        auto& window = SettingsWindowController::shared();
        window.setAppState(nullptr);
        window.setDiagnosticsHookEvents({});
        turn.reset();
        model.reset();
        hooks.reset();
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
        ConfigInstaller::setBridgeOrigin(std::nullopt);
        ConfigInstaller::resetClaudeVersionCache();
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
        ::unlink(SocketPath::path().c_str());
    }

    /// Adds the user's own settings to those the installer wrote: an API key in "env", an MCP server reached
    /// with a bearer header at an address carrying a user and a password, two Stop hooks of theirs and a
    /// permission rule holding a token.
    void addUsersOwnClaudeSettings() const {
        const fs::path file = home / ".claude/settings.json";
        JSONValue settings = JSONValue::parse(readFile(file), nullptr, false);
        ASSERT_TRUE(settings.is_object()) << readFile(file);
        settings["env"]["VENDOR_API_KEY"] = std::string(envSecret);
        JSONValue server = JSONValue::object();
        server["type"] = "http";
        // Nothing listens on the discard port, so a Claude Code that reads the server is refused at once.
        server["url"] =
            "https://" + std::string(mcpUser) + ":" + std::string(mcpPassword) + "@127.0.0.1:9/mcp";
        server["headers"]["Authorization"] = "Bearer " + std::string(mcpBearer);
        settings["mcpServers"]["tracker"] = server;
        // The user's own Stop hook, which holds the turn until the test lets it go.
        JSONValue hold = JSONValue::object();
        hold["type"] = "command";
        hold["command"] = "n=0; until [ -e \"$HOME/release-stop\" ] || [ $n -ge 1200 ]; do sleep 0.05; "
                          "n=$((n + 1)); done";
        hold["timeout"] = 90;
        JSONValue group = JSONValue::object();
        group["hooks"] = JSONValue::array({hold});
        ASSERT_TRUE(settings["hooks"]["Stop"].is_array()) << settings.dump(2);
        settings["hooks"]["Stop"].push_back(group);
        // A Stop hook that would tell a chat bot the turn ended (its "true ||" keeps it off the network), and
        // a permission rule that sets a registry's token.
        JSONValue notify = JSONValue::object();
        notify["type"] = "command";
        notify["command"] =
            "true || curl -s \"https://api.telegram.org/bot123456789:" + std::string(botToken) +
            "/sendMessage\" -d chat_id=1 -d text=done";
        settings["hooks"]["Stop"].push_back(JSONValue{{"hooks", JSONValue::array({notify})}});
        settings["permissions"]["allow"].push_back("Bash(npm config set //registry.npmjs.org/:_authToken " +
                                                   std::string(registryToken) + ")");
        testing::writeFile(file, settings.dump(2) + "\n");
    }

    /// The exporter as the application builds it: the system's sources, the state read through the
    /// settings window's links to the live state and hook server. Gives what it revealed or the failure.
    std::string exportTo(const fs::path& destination) {
        std::vector<std::string> revealed;
        std::vector<std::string> failures;
        DiagnosticsExporter exporter({
            .mainQueue = app.queue,
            .clock = [] { return std::chrono::system_clock::now(); },
            .askDestination = {},
            .sources =
                [this](TimePoint now) {
                    DiagnosticsSources sources = DiagnosticsSources::system(now, home.string());
                    sources.appVersion = "1.0";
                    sources.appBuild = "1";
                    sources.logCommandTimeoutSeconds = 5;
                    return sources;
                },
            .sessions = DiagnosticsStateReaders::sessionSummaries,
            .hookEvents = DiagnosticsStateReaders::hookEvents,
            .reveal = [&](const std::string& path) { revealed.push_back(path); },
            .showFailure = [&](const std::string& title,
                               const std::string& body) { failures.push_back(title + ": " + body); },
        });
        exporter.exportTo(destination.string());
        EXPECT_TRUE(testing::pumpUntil(
            app.queue, [&] { return !revealed.empty() || !failures.empty(); }, 30s));
        EXPECT_TRUE(failures.empty()) << failures.front();
        return revealed.empty() ? std::string() : revealed.front();
    }

    fs::path home = testing::testHome();
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
    testing::AppStateFixture app;
    std::unique_ptr<testing::AppStateHookServer> hooks;
    std::unique_ptr<testing::PeerProcess> model;
    std::unique_ptr<testing::ChildProcess> turn;
};

TEST_F(DiagnosticsEndToEnd, ARealTurnsCardAndEventsAreExportedWithoutWhatTheUserWroteOrAnySecret) {
    std::string failure;
    const auto peer =
        testing::npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348", claudeRelease, failure);
    if (!peer && std::system("command -v npm > /dev/null") != 0)
        GTEST_SKIP() << "npm installs Claude Code; scripts/install-deps --test installs it";
    ASSERT_TRUE(peer) << failure;
    const fs::path claude = *peer / claudeRelease;

    // A machine with both agents: Claude Code on the path the installer asks for its version, Codex's
    // folder, Codex switched on (it is off until the user turns it on).
    fs::create_directories(home / ".claude");
    fs::create_directories(home / ".codex");
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(claude, home / ".local/bin/claude");
    const fs::path work = home / "projects/ledger";
    fs::create_directories(work);
    store->setValue("cli_enabled_codex", true);
    ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    ASSERT_TRUE(fs::exists(home / ".codex/hooks.json"));
    ASSERT_TRUE(fs::exists(home / ".vidav/vidav-bridge"));
    ASSERT_NE(readFile(home / ".claude/settings.json").find(".vidav/"), std::string::npos)
        << readFile(home / ".claude/settings.json");
    ASSERT_NO_FATAL_FAILURE(addUsersOwnClaudeSettings());

    // The application's side: its hook server on the test's socket, the settings window's links to it.
    hooks =
        std::make_unique<testing::AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
    ASSERT_TRUE(hooks->server.start().has_value());
    auto& window = SettingsWindowController::shared();
    window.setAppState(app.state.get());
    window.setDiagnosticsHookEvents(
        [this] { return DiagnosticsArchive::hookEventRecords(hooks->serverHost.recentHookEvents()); });

    const std::uint16_t port = testing::freeLoopbackPort();
    ASSERT_NE(port, 0);
    model = std::make_unique<testing::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3",
                                 (fs::path(testing::paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                                 std::to_string(port)},
        std::vector<std::string>{"MOCK_COMMAND=echo " + std::string(toolWords),
                                 "MOCK_REPLY=" + std::string(modelReply)},
        home / "model.log");
    ASSERT_TRUE(testing::pumpUntil(
        app.queue, [&] { return testing::acceptsConnections(port); }, 30s))
        << readFile(home / "model.log");

    // The turn runs the installed hooks, whose bridge waits for the application's answers, so the main queue
    // runs while it goes on; it holds in the user's own Stop hook, its card showing the prompt and the reply.
    turn = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{claude.string(), "-p", std::string(turnPrompt), "--allowedTools", "Bash"},
        testing::nestedRunEnvironment(
            {"HOME=" + home.string(), "ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port),
             "ANTHROPIC_API_KEY=sk-ant-dummy", "DISABLE_TELEMETRY=1", "DISABLE_AUTOUPDATER=1",
             "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"}),
        work, home / "claude.log");
    ASSERT_GT(turn->pid(), 0);
    const auto heard = [&](std::string_view name) {
        return std::ranges::any_of(hooks->serverHost.recentHookEvents(),
                                   [&](const DiagnosticHookEvent& event) { return event.eventName == name; });
    };
    ASSERT_TRUE(testing::pumpUntil(
        app.queue, [&] { return (heard("Stop") && app.state->cards().size() == 1) || turn->exited(); }, 120s))
        << readFile(home / "claude.log");
    ASSERT_FALSE(turn->exited()) << readFile(home / "claude.log");
    ASSERT_TRUE(heard("UserPromptSubmit"));
    const std::string cardId = app.state->cards().begin()->first;
    const SessionSnapshot& card = app.state->cards().begin()->second;
    EXPECT_EQ(card.lastUserPrompt, std::string(turnPrompt));
    EXPECT_EQ(card.lastAssistantMessage, std::string(modelReply));
    // The sessions file as the application saves it, with the card's folder, prompt and transcript in it.
    app.state->saveSessionsNow();
    ASSERT_TRUE(fs::exists(home / ".vidav" / SessionPersistence::fileName));
    ASSERT_NE(readFile(home / ".vidav" / SessionPersistence::fileName).find(home.string()),
              std::string::npos);

    const fs::path destination = home / "Desktop/diagnostics.zip";
    fs::create_directories(destination.parent_path());
    EXPECT_EQ(exportTo(destination), destination.string());
    testing::writeFile(home / "release-stop", "");
    ASSERT_TRUE(testing::pumpUntil(
        app.queue, [&] { return turn->exited(); }, 60s))
        << readFile(home / "claude.log");
    EXPECT_NE(readFile(home / "claude.log").find(modelReply), std::string::npos)
        << readFile(home / "claude.log");

    // The layout, read by unzip and by Python: one top folder, the files the archive promises.
    const CapturedRun tested =
        runCaptured({"/usr/bin/unzip", {"-t", destination.string()}, environmentWith({})}, 20);
    EXPECT_EQ(tested.status, 0) << tested.standardOutput;
    const auto members = testing::zipMembers(destination);
    ASSERT_FALSE(members.empty());
    const std::string top = members.begin()->first.substr(0, members.begin()->first.find('/') + 1);
    EXPECT_TRUE(top.starts_with("Quillmere-Diagnostics-")) << top;
    std::map<std::string, std::string> files;
    for (const auto& [name, text] : members) {
        EXPECT_TRUE(name.starts_with(top)) << name;
        if (name.size() > top.size() && !name.ends_with("/"))
            files[name.substr(top.size())] = text;
    }
    for (const char* name : {"metadata.json", "state/sessions.json", "state/hook-events.json",
                             "state/socket.txt", "configs/claude-settings.json", "configs/codex-hooks.json",
                             "configs/persisted-sessions.json", "logs/unified.log", "logs/os-version.txt"})
        EXPECT_TRUE(files.contains(name)) << name;

    // The live card and the turn's events are there, cut as the archive cuts them.
    const JSONValue sessions = JSONValue::parse(files["state/sessions.json"], nullptr, false);
    ASSERT_TRUE(sessions.is_array() && sessions.size() == 1) << files["state/sessions.json"];
    EXPECT_EQ(sessions[0].value("id", ""), cardId.substr(0, 8));
    EXPECT_EQ(sessions[0].value("source", ""), "claude");
    EXPECT_EQ(sessions[0].value("cwd", ""), "ledger");
    const JSONValue events = JSONValue::parse(files["state/hook-events.json"], nullptr, false);
    ASSERT_TRUE(events.is_array()) << files["state/hook-events.json"];
    std::vector<std::string> names;
    for (const JSONValue& event : events) {
        names.push_back(event.value("eventName", ""));
        EXPECT_EQ(event.value("sessionId", ""), cardId.substr(0, 12)) << event.dump();
        // The payload's key names, the prompt's among them, but never its text.
        ASSERT_TRUE(event["payloadKeys"].is_array()) << event.dump();
        if (names.back() == "UserPromptSubmit") {
            EXPECT_NE(std::ranges::find(event["payloadKeys"], JSONValue("prompt")),
                      event["payloadKeys"].end())
                << event.dump();
        }
    }
    for (const char* name : {"UserPromptSubmit", "PreToolUse", "Stop"})
        EXPECT_NE(std::ranges::find(names, name), names.end())
            << name << " in " << files["state/hook-events.json"];
    // The user's configurations keep their hooks and lose their secrets.
    const std::string& settings = files["configs/claude-settings.json"];
    EXPECT_NE(settings.find("~/.vidav/"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"VENDOR_API_KEY\": \"[redacted]\""), std::string::npos) << settings;
    // The notifying hook and the permission rule stay in their places, each wholly the marker.
    const JSONValue copied = JSONValue::parse(settings, nullptr, false);
    ASSERT_TRUE(copied["permissions"]["allow"].is_array()) << settings;
    EXPECT_EQ(copied["permissions"]["allow"].back(), "[redacted]") << settings;
    ASSERT_TRUE(copied["hooks"]["Stop"].is_array()) << settings;
    EXPECT_EQ(copied["hooks"]["Stop"].back()["hooks"][0]["command"], "[redacted]") << settings;
    EXPECT_NE(files["configs/codex-hooks.json"].find("~/.vidav/"), std::string::npos)
        << files["configs/codex-hooks.json"];
    EXPECT_NE(files["configs/persisted-sessions.json"].find(cardId.substr(0, 8)), std::string::npos)
        << files["configs/persisted-sessions.json"];

    // Nothing the user wrote, the model answered or the tool printed, no secret, no path naming the home:
    // neither in a file's text nor in a member's name.
    std::vector<std::string> forbidden{
        std::string(turnPrompt),    std::string(modelReply), std::string(toolWords),   std::string(envSecret),
        std::string(mcpBearer),     std::string(mcpUser),    std::string(mcpPassword), std::string(botToken),
        std::string(registryToken), home.string(),           "Quokka-lantern",         "Saffron-heron"};
    if (const fs::path real = fs::canonical(home); real != home)
        forbidden.push_back(real.string());
    for (const auto& [name, text] : members)
        for (const std::string& word : forbidden) {
            EXPECT_EQ(name.find(word), std::string::npos) << name << " names " << word;
            EXPECT_EQ(text.find(word), std::string::npos) << name << " holds " << word << ":\n" << text;
        }
}

} // namespace
} // namespace vidav
