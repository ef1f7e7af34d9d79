#include "../Installer/HookOwnershipCases.h"
#include "../Installer/RoundTripCases.h"
#include "TestSupport.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Remote/RemoteInstaller.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

const std::string dot = " \xC2\xB7 ";

RemoteHost configureHost(std::string name = "Box") {
    return RemoteHost{"h1", std::move(name), "box.example", "dev", std::nullopt, "", true, "", ""};
}

/// Runs the remote half of the install under a home of its own, through a shell whose search path finds
/// only python3 and base64, as the remote login shell would on a machine that has only the folders the test
/// makes.
class ConfigureScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tools.path() / "bin");
        fs::create_symlink("/usr/bin/python3", tools.path() / "bin/python3");
        fs::create_symlink("/usr/bin/base64", tools.path() / "bin/base64");
        // The install asks for a login shell; this one runs the command without reading a profile.
        writeFile(tools.path() / "login-shell", "#!/bin/sh\nexec /bin/sh -c \"$2\"\n");
        fs::permissions(tools.path() / "login-shell", fs::perms::owner_all);
    }
    RemoteCommandResult runHere(const std::string& command) const {
        CapturedRun ran =
            runCaptured({"/bin/sh",
                         {"-c", command},
                         {"HOME=" + home.path().string(), "PATH=" + (tools.path() / "bin").string(),
                          "SHELL=" + (tools.path() / "login-shell").string()}},
                        60);
        return {ran.standardOutput, ran.standardError, ran.status};
    }
    /// The summary line; `between` runs after the host's files were read and before they are written.
    std::string summary(const RemoteHost& target = configureHost(),
                        const std::vector<RemoteCustomAgent>& agents = {},
                        const std::function<void()>& between = nullptr) {
        int runs = 0;
        const auto result = RemoteInstaller::configureRemoteHooks(
            [&](const std::string& command) {
                if (runs++ == 1 && between)
                    between();
                return runHere(command);
            },
            target, "/tmp/vidav-1000.sock", agents);
        EXPECT_TRUE(result) << result.error();
        return result.value_or("");
    }
    fs::path at(std::string_view relative) const { return home.path() / relative; }
    void put(std::string_view relative, std::string_view text) const {
        fs::create_directories(at(relative).parent_path());
        writeFile(at(relative), text);
    }
    JSONValue json(std::string_view relative) const {
        auto parsed = parseJSON(readFile(at(relative)));
        EXPECT_TRUE(parsed) << relative;
        return parsed ? *parsed : JSONValue();
    }
    /// Runs a small program of `interpreter` (python3 or node) with `argument`; its standard output.
    CapturedRun check(const std::string& interpreter, const std::string& program,
                      const std::string& argument) const {
        return runCaptured({"/usr/bin/env",
                            {interpreter, interpreter == "node" ? "-e" : "-c", program, argument},
                            environmentWith("", std::nullopt)},
                           30);
    }
    /// Every file under the home, with its bytes and modification time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            if (entry.is_regular_file())
                files[entry.path().string()] = {readFile(entry.path()), entry.last_write_time()};
        return files;
    }

    TemporaryDirectory home{"vidav-remote-home"};
    TemporaryDirectory tools{"vidav-remote-tools"};
};

TEST_F(ConfigureScriptTest, AMachineWithoutAgentsSkipsEachInOrder) {
    const RemoteCustomAgent bare{"Mine", "mine", "~/", "hooks", "claude", {{"Stop", 5}}};
    EXPECT_EQ(summary(configureHost(), {bare}), std::string("Claude skipped") + dot + "Qoder skipped" + dot +
                                                    "Hermes skipped" + dot + "Codex skipped" + dot +
                                                    "CodeBuddy skipped" + dot + "Traecli skipped" + dot +
                                                    "OpenCode skipped" + dot + "Mine skipped");
}

TEST_F(ConfigureScriptTest, EveryAgentIsWrittenOnceAndASecondRunChangesNoFile) {
    put(".claude/settings.json", R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"mine"}]}],
        "SubagentStop":[{"hooks":[{"type":"command","command":"python3 ~/.vidav/vidav-remote-hook.py"}]}]},
        "model":"x"})");
    fs::permissions(at(".claude/settings.json"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(at(".qoder"));
    fs::create_directories(at(".codebuddy"));
    const std::string oldOurs =
        R"({"hooks":[{"type":"command","command":"X=1 python3 ~/.vidav/vidav-remote-hook.py"}]})";
    put(".codex/hooks.json", R"({"hooks":{"Stop":[)" + oldOurs +
                                 R"(,{"hooks":[{"type":"command","command":"user"}]}],
        "SessionStart":[)" + oldOurs +
                                 "," + oldOurs + R"(]}})");
    put(".codex/config.toml", "model = \"o3\"\n");
    put(".trae/traecli.yaml", "model: x\nhooks: []\n");
    put(".hermes/config.yaml",
        "model: x\nhooks:\n  pre_tool_call:\n    - command: 'user-tool'\n      timeout: 3\nother: 1\n");
    fs::create_directories(at(".config/opencode"));
    put(".vidav/vidav-opencode-remote.js", "export default {};\n");
    fs::create_directories(at("rel"));
    const RemoteCustomAgent nested{"Mine", "mine", "~//rel/mine.json", "events", "nested", {{"Start", 7}}};

    EXPECT_EQ(summary(configureHost(), {nested}),
              std::string("Claude ok") + dot + "Qoder ok" + dot + "Hermes ok" + dot + "Codex ok" + dot +
                  "CodeBuddy ok" + dot + "Traecli ok" + dot + "OpenCode ok" + dot + "Mine ok");

    const JSONValue claude = json(".claude/settings.json");
    EXPECT_EQ(claude["model"], "x");
    EXPECT_EQ(claude["hooks"]["Stop"][0]["hooks"][0]["command"], "mine") << "the user's group stays first";
    EXPECT_EQ(claude["hooks"]["Stop"].size(), 2u);
    EXPECT_FALSE(claude["hooks"].contains("SubagentStop"))
        << "an old entry under an event no longer written goes";
    EXPECT_EQ(claude["hooks"]["PermissionRequest"][0]["matcher"], "*");
    EXPECT_EQ(claude["hooks"]["PermissionRequest"][0]["hooks"][0]["timeout"], 86400);
    EXPECT_EQ(claude["hooks"]["PreCompact"][1]["matcher"], "manual");
    EXPECT_EQ(fileMode(at(".claude/settings.json")), 0600u) << "the file keeps its mode";

    const JSONValue codex = json(".codex/hooks.json");
    EXPECT_EQ(codex["hooks"]["Stop"][1]["hooks"][0]["command"], "user")
        << "the user's Codex group stays second";
    EXPECT_NE(
        codex["hooks"]["Stop"][0]["hooks"][0]["command"].get<std::string>().find("VIDAV_SOURCE='codex'"),
        std::string::npos);
    EXPECT_EQ(codex["hooks"]["SessionStart"].size(), 1u);
    EXPECT_EQ(readFile(at(".codex/config.toml")), "model = \"o3\"\n\n[features]\nhooks = true\n");

    const std::string trae = readFile(at(".trae/traecli.yaml"));
    EXPECT_TRUE(trae.starts_with("model: x\nhooks:\n  - type: command\n    command: 'VIDAV_SOCKET_PATH="))
        << trae;
    const std::string hermes = readFile(at(".hermes/config.yaml"));
    EXPECT_LT(hermes.find("vidav-remote-hook.py"), hermes.find("user-tool")) << hermes;
    EXPECT_TRUE(hermes.ends_with("other: 1\n")) << hermes;

    const JSONValue opencode = json(".config/opencode/opencode.json");
    EXPECT_EQ(opencode["plugin"],
              JSONValue::array({"file://" + fs::canonical(at(".vidav/vidav-opencode-remote.js")).string()}));
    EXPECT_EQ(json("rel/mine.json")["events"]["Start"][0]["hooks"][0]["timeout"], 7);

    // What was written loads in the readers the agents use.
    const auto yamlCheck = check("python3",
                                 "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                                 "print(len(d['hooks']['pre_tool_call']))",
                                 at(".hermes/config.yaml").string());
    EXPECT_EQ(yamlCheck.standardOutput, "2\n") << yamlCheck.standardError;
    const auto traeCheck = check("python3",
                                 "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                                 "print(len(d['hooks'][0]['matchers']))",
                                 at(".trae/traecli.yaml").string());
    EXPECT_EQ(traeCheck.standardOutput, "13\n") << traeCheck.standardError;
    // The remote entries take the events the local installer's agent table gives each agent, in its order.
    const auto tableEvents = [](std::string_view source) {
        std::string names;
        const CLIConfig agent = ConfigInstaller::builtInCLI(source).value();
        for (const auto& [event, timeout] : agent.events)
            names += event + " ";
        return names + "\n";
    };
    const auto traeEvents = check("python3",
                                  "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                                  "print(''.join(m['event'] + ' ' for m in d['hooks'][0]['matchers']))",
                                  at(".trae/traecli.yaml").string());
    EXPECT_EQ(traeEvents.standardOutput, tableEvents("traecli")) << traeEvents.standardError;
    const auto hermesEvents = check("python3",
                                    "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                                    "print(''.join(e + ' ' for e in d['hooks'] if any("
                                    "'vidav-remote-hook.py' in h['command'] for h in d['hooks'][e])))",
                                    at(".hermes/config.yaml").string());
    EXPECT_EQ(hermesEvents.standardOutput, tableEvents("hermes")) << hermesEvents.standardError;
    const auto tomlCheck =
        check("python3", "import sys, tomllib; print(tomllib.load(open(sys.argv[1], 'rb'))['features'])",
              at(".codex/config.toml").string());
    EXPECT_EQ(tomlCheck.standardOutput, "{'hooks': True}\n") << tomlCheck.standardError;
    for (const char* file :
         {".claude/settings.json", ".codex/hooks.json", ".config/opencode/opencode.json"}) {
        const auto parsed = check("node", "JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'))",
                                  at(file).string());
        EXPECT_EQ(parsed.status, 0) << file << parsed.standardError;
    }

    const auto before = snapshot();
    summary(configureHost(), {nested});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ConfigureScriptTest, TheCodexFeatureSwitchIsEditedLineByLine) {
    struct Case {
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases{
        {"[features]\nhooks = false\n", "[features]\nhooks = true\n"},
        {"[features]\ncodex_hooks = true # old\nx = 1\ncodex_hooks = false\n",
         "[features]\nhooks = true\nx = 1\n"},
        {"[a]\n[a.features]\ny = 2\n", "[a]\n[a.features]\ny = 2\n\n[features]\nhooks = true\n"},
        {"x = [\n[1],\n]\n[features]\n", "x = [\n[1],\n]\n[features]\nhooks = true\n"},
        {"[features]\n\"hooks\" = true\n", "[features]\n\"hooks\" = true\n"},
        {"[features]\nhooks = true\n", "[features]\nhooks = true\n"},
    };
    for (const Case& c : cases) {
        put(".codex/config.toml", c.before);
        summary();
        EXPECT_EQ(readFile(at(".codex/config.toml")), c.after) << c.before;
    }
}

TEST_F(ConfigureScriptTest, UnreadableFilesAndValuesThatAreNotListsAreLeftAlone) {
    struct Case {
        std::string settings;
        std::string part;
    };
    const std::vector<Case> cases{
        {"// only a comment\n", "Claude config unreadable"},
        {"[1]", "Claude config unreadable"},
        {R"({"hooks":{"Stop":"echo mine"}})", "Claude config unreadable"},
        {R"({"hooks":"none"})", "Claude config unreadable"},
        {" \n", "Claude ok"},
        {"{// a comment\n\"a\": \"x//y\" /* and more */}", "Claude ok"},
    };
    for (const Case& c : cases) {
        put(".claude/settings.json", c.settings);
        EXPECT_TRUE(summary().starts_with(c.part)) << c.settings;
        if (c.part.ends_with("unreadable")) {
            EXPECT_EQ(readFile(at(".claude/settings.json")), c.settings);
        }
    }
    // The user's comments stay, so the agent's comment-tolerant reading is the one to ask.
    const auto kept = ConfigInstaller::parseJSONFile(at(".claude/settings.json"));
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["a"], "x//y");
}

TEST_F(ConfigureScriptTest, EveryEventThatWaitsForTheUserLocallyWaitsAsLongOnTheRemoteMachine) {
    fs::create_directories(at(".claude"));
    ASSERT_TRUE(summary().starts_with("Claude ok"));
    const JSONValue hooks = json(".claude/settings.json")["hooks"];
    const auto claude = ConfigInstaller::builtInCLI("claude");
    ASSERT_TRUE(claude);
    int waiting = 0;
    for (const auto& [event, timeout] : claude->events) {
        if (timeout != ConfigInstaller::kLongTimeout || !hooks.contains(event))
            continue;
        ++waiting;
        for (const JSONValue& group : hooks[event])
            EXPECT_EQ(group["hooks"][0]["timeout"], timeout) << event;
    }
    EXPECT_GE(waiting, 2) << "permission requests and questions both wait";
}

TEST_F(ConfigureScriptTest, ANameFullOfShellAndPythonSyntaxReachesTheHookByteExactAndRunsNothing) {
    const std::string name = "$(touch pwned) `touch pwned2` 'single' \"double\" \\back\r\nline \xC3\xA9";
    RemoteHost odd = configureHost(name);
    odd.id = "id'$(x)";
    fs::create_directories(at(".claude"));
    ASSERT_TRUE(summary(odd).starts_with("Claude ok"));
    // A stand-in for the remote hook program that records what it was handed.
    put(".vidav/vidav-remote-hook.py",
        "import json, os\nopen(os.path.expanduser('~/seen.json'), 'w').write(json.dumps({k: "
        "os.environ.get(k) for k in "
        "['VIDAV_REMOTE_HOST_NAME', 'VIDAV_REMOTE_HOST_ID', 'VIDAV_SOCKET_PATH', 'VIDAV_SOURCE']}))\n");
    const std::string command = json(".claude/settings.json")["hooks"]["Stop"][0]["hooks"][0]["command"];
    const CapturedRun ran =
        runCaptured({"/bin/sh",
                     {"-c", command},
                     {"HOME=" + home.path().string(), "PATH=" + (tools.path() / "bin").string()}},
                    30);
    ASSERT_EQ(ran.status, 0) << ran.standardError;
    const JSONValue seen = json("seen.json");
    EXPECT_EQ(seen["VIDAV_REMOTE_HOST_NAME"], name);
    EXPECT_EQ(seen["VIDAV_REMOTE_HOST_ID"], "id'$(x)");
    EXPECT_EQ(seen["VIDAV_SOCKET_PATH"], "/tmp/vidav-1000.sock");
    EXPECT_EQ(seen["VIDAV_SOURCE"], "claude");
    EXPECT_FALSE(fs::exists(at("pwned")) || fs::exists(at("pwned2")));
}

TEST_F(ConfigureScriptTest, TheRemoteEntriesAreOursByTheOwnershipTableAndNeverTheLocalInstallers) {
    for (const HookOwnershipCase& row : hookOwnershipCases())
        EXPECT_EQ(HookId::isOursRemote(row.command), row.owner == "remote") << row.command;
    // A user's hook that shares a group with an old entry of ours stays; only ours is replaced.
    put(".claude/settings.json",
        R"({"hooks":{"Stop":[{"matcher":"","hooks":[{"type":"command","command":"mine"},)"
        R"({"type":"command","command":"OLD=1 python3 ~/.vidav/vidav-remote-hook.py"}]}],)"
        R"("SessionEnd":[{"hooks":[{"type":"command","command":"~/.vidav/vidav-hook.sh"}]}]}})");
    ASSERT_TRUE(summary().starts_with("Claude ok"));
    const JSONValue hooks = json(".claude/settings.json")["hooks"];
    ASSERT_EQ(hooks["Stop"].size(), 2u);
    EXPECT_EQ(hooks["Stop"][0]["hooks"],
              JSONValue::array({JSONValue::object({{"type", "command"}, {"command", "mine"}})}));
    const std::string written = hooks["Stop"][1]["hooks"][0]["command"];
    EXPECT_TRUE(HookId::isOursRemote(written));
    EXPECT_FALSE(HookId::isOurs(written));
    EXPECT_EQ(hooks["SessionEnd"][0]["hooks"][0]["command"], "~/.vidav/vidav-hook.sh")
        << "this desktop's own entry is not the remote host's";
}

TEST_F(ConfigureScriptTest, AnOlderRemoteEntryInAYAMLFileIsReplacedAndTheUsersStays) {
    // Written by an earlier install for a host of another name: still ours, so it is replaced, not doubled.
    const std::string old = "'VIDAV_REMOTE_HOST_NAME=''Old'' python3 ~/.vidav/vidav-remote-hook.py'";
    put(".trae/traecli.yaml",
        "hooks:\n  - type: command\n    command: mine.sh\n  - type: command\n    command: " + old +
            "\n    timeout: '86400s'\n");
    put(".hermes/config.yaml",
        "hooks:\n  on_session_start:\n    - command: " + old + "\n    - command: 'user-tool'\n");
    const std::string parts = dot + summary() + dot;
    ASSERT_NE(parts.find(dot + "Traecli ok" + dot), std::string::npos) << parts;
    ASSERT_NE(parts.find(dot + "Hermes ok" + dot), std::string::npos) << parts;
    const auto count = [&](std::string_view file, std::string_view what) {
        const std::string text = readFile(at(file));
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(".trae/traecli.yaml", "Old"), 0u);
    EXPECT_EQ(count(".trae/traecli.yaml", "vidav-remote-hook.py"), 1u);
    EXPECT_EQ(count(".trae/traecli.yaml", "mine.sh"), 1u);
    EXPECT_EQ(count(".hermes/config.yaml", "Old"), 0u);
    EXPECT_EQ(count(".hermes/config.yaml", "user-tool"), 1u);
    const auto hermes =
        check("python3",
              "import sys, yaml; d = yaml.safe_load(open(sys.argv[1]))['hooks']; "
              "print(sum('vidav-remote-hook.py' in e['command'] for l in d.values() for e in l), "
              "len(d), d['on_session_start'][-1]['command'])",
              at(".hermes/config.yaml").string());
    const auto events = ConfigInstaller::builtInCLI("hermes")->events.size();
    EXPECT_EQ(hermes.standardOutput, std::to_string(events) + " " + std::to_string(events) + " user-tool\n")
        << hermes.standardError;
}

TEST_F(ConfigureScriptTest, AFileTheUserChangesWhileTheInstallRunsIsLeftAsTheUserLeftIt) {
    put(".claude/settings.json", R"({"model":"x"})");
    put(".codebuddy/settings.json", "{}");
    const std::string edited = R"({"model":"y"})";
    const std::string parts =
        dot + summary(configureHost(), {}, [&] { put(".claude/settings.json", edited); }) + dot;
    EXPECT_NE(parts.find(dot + "Claude changed during the install, run it again" + dot), std::string::npos)
        << parts;
    EXPECT_NE(parts.find(dot + "CodeBuddy ok" + dot), std::string::npos) << parts;
    EXPECT_EQ(readFile(at(".claude/settings.json")), edited);
    EXPECT_NE(readFile(at(".codebuddy/settings.json")).find("vidav-remote-hook.py"), std::string::npos);
    // Run again, it places the entries.
    EXPECT_TRUE(summary().starts_with("Claude ok"));
    EXPECT_EQ(json(".claude/settings.json")["model"], "y");
}

struct RemoteRoundTripAgent {
    std::string source;
    std::string kind;
    std::string file;  // under the remote home
    std::string label; // its part of the summary
};

TEST_F(ConfigureScriptTest, EveryRoundTripCaseKeepsTheUsersFileAsTheLocalInstallerDoes) {
    const std::vector<RemoteRoundTripAgent> agents{
        {"claude", "json", ".claude/settings.json", "Claude"},
        {"qoder", "json", ".qoder/settings.json", "Qoder"},
        {"codebuddy", "json", ".codebuddy/settings.json", "CodeBuddy"},
        {"codex", "json", ".codex/hooks.json", "Codex"},
        {"opencode", "jsonc", ".config/opencode/opencode.jsonc", "OpenCode"},
        {"codex", "toml", ".codex/config.toml", "Codex"},
        {"hermes", "yaml", ".hermes/config.yaml", "Hermes"},
        {"traecli", "yaml", ".trae/traecli.yaml", "Traecli"},
    };
    const std::vector<std::string> ours{"vidav-remote-hook.py", "vidav-opencode-remote.js"};
    int runs = 0;
    for (const RoundTripCase& c : roundTripCases()) {
        for (const RemoteRoundTripAgent& agent : agents) {
            if (agent.kind != c.kind || !c.appliesTo(agent.source))
                continue;
            SCOPED_TRACE(c.name + " / " + agent.source);
            ++runs;
            for (const auto& entry : fs::directory_iterator(home.path()))
                fs::remove_all(entry.path());
            if (agent.source == "opencode")
                put(".vidav/vidav-opencode-remote.js", "export default {};\n");
            const fs::path file = at(agent.file);
            const fs::path bytes = placeRoundTripFile(c, file, home.path());
            const auto linkTarget = c.link ? fs::read_symlink(file) : fs::path();

            const std::string parts = dot + summary() + dot;
            if (!c.placed) {
                EXPECT_NE(parts.find(dot + agent.label + " config unreadable" + dot), std::string::npos)
                    << parts;
                EXPECT_EQ(readFile(bytes), c.before) << "nothing is written";
                continue;
            }
            ASSERT_NE(parts.find(dot + agent.label + " ok" + dot), std::string::npos) << parts;
            const std::string after = readFile(bytes);
            EXPECT_EQ(judgeRoundTrip(c, after, ours), "ok") << after;
            EXPECT_EQ(fs::is_symlink(file), c.link) << "a link stays a link";
            if (c.link) {
                EXPECT_EQ(fs::read_symlink(file), linkTarget);
            }

            const auto before = snapshot();
            summary();
            EXPECT_EQ(snapshot(), before) << "a second run changes no file";
        }
    }
    EXPECT_GE(runs, 25) << "every kind reaches its agents";
}

} // namespace
} // namespace vidav::testing
