// What the real Codex makes of the files "Always Allow" writes: its rules engine and its strict loader of
// config.toml (which refuses unknown keys).
#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class CodexCLIChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        const auto folder =
            testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        ASSERT_TRUE(folder.has_value()) << failure;
        codex = (*folder / "node_modules/.bin/codex").string();
    }

    /// Runs codex with `arguments` (already quoted for the shell) under CODEX_HOME=`home`; its exit status,
    /// with its standard output in `output` and its warnings after a line "--- stderr".
    int runCodex(const fs::path& home, const std::string& arguments, std::string& output) {
        const fs::path log = scratch.path() / "codex.log";
        const fs::path errors = scratch.path() / "codex.err";
        const std::string command = "CODEX_HOME='" + home.string() + "' HOME='" + scratch.path().string() +
                                    "' timeout 60 '" + codex + "' " + arguments + " < /dev/null > '" +
                                    log.string() + "' 2> '" + errors.string() + "'";
        const int status = std::system(command.c_str());
        output = fs::exists(log) ? testing::readFile(log) : std::string();
        const std::string warnings = fs::exists(errors) ? testing::readFile(errors) : std::string();
        if (!warnings.empty())
            output += "\n--- stderr\n" + warnings;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static HookEvent codexEvent(const std::string& toolName, const std::string& command) {
        JSONValue payload = JSONValue::object();
        payload["hook_event_name"] = "PermissionRequest";
        payload["_source"] = "codex";
        payload["tool_name"] = toolName;
        payload["tool_input"] = JSONValue::object();
        if (!command.empty())
            payload["tool_input"]["command"] = command;
        return *HookEvent::fromJSON(std::move(payload));
    }

    std::string codex;
    testing::TemporaryDirectory scratch{"vidav-codex-cli"};
    testing::TemporaryDirectory home{"vidav-codex-home"};
};

TEST_F(CodexCLIChecksTest, CodexsRulesEngineAllowsWhatAlwaysAllowWrote) {
    ASSERT_TRUE(CodexPermissionRules::persistAlwaysAllowRule(codexEvent("Bash", R"(git commit -m "x y")"),
                                                             home.path()));
    ASSERT_TRUE(CodexPermissionRules::persistAlwaysAllowRule(codexEvent("Bash", R"(printf 'a"b' "c\\d")"),
                                                             home.path()));
    const std::string rules = (home.path() / "rules" / "vidav.rules").string();
    struct Case {
        std::string command;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"git commit -m x", true},
        {R"(printf 'a"b' 'c\d' more)", true},
        {"git push", false},
    };
    for (const Case& row : cases) {
        std::string output;
        ASSERT_EQ(runCodex(home.path(), "execpolicy check --rules '" + rules + "' " + row.command, output), 0)
            << output;
        const auto answer = parseJSON(output.substr(0, output.find("\n--- stderr")));
        ASSERT_TRUE(answer && answer->is_object()) << output;
        EXPECT_EQ(answer->value("decision", std::string()) == "allow", row.allowed)
            << row.command << ": " << output;
    }
}

TEST_F(CodexCLIChecksTest, CodexLoadsEveryApprovedConfigStrictly) {
    const std::string server =
        "[mcp_servers.docs]\ncommand = \"docs-server\"\nenabled_tools = [\"search\"]\n";
    const std::vector<std::string> befores = {
        "model = \"gpt-5\"\n\n" + server,
        server + "\n[mcp_servers.docs.tools.search]\n",
        server + "\n[mcp_servers.docs.tools.search]\napproval_mode = \"prompt\" # asked\n",
    };
    for (const std::string& before : befores) {
        SCOPED_TRACE(before);
        testing::writeFile(home.path() / "config.toml", before);
        ASSERT_TRUE(
            CodexPermissionRules::persistAlwaysAllowRule(codexEvent("mcp__docs__search", ""), home.path()));
        ASSERT_NE(testing::readFile(home.path() / "config.toml"), before);
        std::string output;
        EXPECT_EQ(runCodex(home.path(), "app-server --strict-config --print-startup-config", output), 0)
            << output;
    }
    // The check has teeth: a key Codex does not know fails it.
    testing::writeFile(home.path() / "config.toml", server + "bogus_key = 1\n");
    std::string output;
    EXPECT_NE(runCodex(home.path(), "app-server --strict-config --print-startup-config", output), 0)
        << output;
}

} // namespace
} // namespace vidav
