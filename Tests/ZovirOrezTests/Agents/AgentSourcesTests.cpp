#include "ZovirOrez/Agents/AgentSources.h"

#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vidav {
namespace {

using Names = std::map<std::string, std::string>;
using Sources = std::set<std::string>;

/// Installs stored user-defined agents for one test and removes them after it.
class AgentSourcesTest : public ::testing::Test {
protected:
    void store(std::optional<std::string> bytes) {
        setCustomCLIConfigsProvider([bytes] { return bytes; });
    }
    void TearDown() override {
        setCustomCLIConfigsProvider([] { return std::optional<std::string>(); });
    }
};

std::string show(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "<absent>";
}

TEST_F(AgentSourcesTest, EveryBuiltInSourceStandsForItself) {
    const char* builtIns[] = {
        "claude",
        "codex",
        "gemini",
        "cursor",
        "cursor-cli",
        "trae",
        "traecn",
        "traecli",
        "copilot",
        "qoder",
        "qoder-cli",
        "qoderwork",
        "droid",
        "codebuddy",
        "codybuddycn",
        "stepfun",
        "opencode",
        "antigravity",
        "google-antigravity",
        "workbuddy",
        "hermes",
        "openclaw",
        "qwen",
        "kimi",
        "pi",
        "kiro",
        "cline",
        "zcode",
        "virare",
        "claudechat",
    };
    ASSERT_EQ(std::size(builtIns), AgentSources::supportedSources.size());
    for (const std::string source : builtIns) {
        EXPECT_EQ(AgentSources::normalizedSupportedSource(source), source);
        std::string shouted = source;
        for (char& c : shouted)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(AgentSources::normalizedSupportedSource(" \t" + shouted + "\n"), source) << shouted;
    }
}

TEST_F(AgentSourcesTest, EveryAliasMapsOntoItsSource) {
    const std::pair<const char*, const char*> aliases[] = {
        {"factory", "droid"},
        {"ag", "antigravity"},
        {"anti-gravity", "antigravity"},
        {"anti gravity", "antigravity"},
        {"googleantigravity", "google-antigravity"},
        {"google antigravity", "google-antigravity"},
        {"google-anti-gravity", "google-antigravity"},
        {"antigravity-ide", "google-antigravity"},
        {"antigravity-cli", "google-antigravity"},
        {"agy", "google-antigravity"},
        {"work-buddy", "workbuddy"},
        {"work body", "workbuddy"},
        {"work-body", "workbuddy"},
        {"workbody", "workbuddy"},
        {"hermes-agent", "hermes"},
        {"hermes-agents", "hermes"},
        {"hermes agent", "hermes"},
        {"hermes agents", "hermes"},
        {"open-claw", "openclaw"},
        {"open claw", "openclaw"},
        {"clawdbot", "openclaw"},
        {"qwen-code", "qwen"},
        {"qwencode", "qwen"},
        {"cursor-agent", "cursor-cli"},
        {"cursoragent", "cursor-cli"},
        {"cursorcli", "cursor-cli"},
        {"qodercli", "qoder-cli"},
        {"qoder-work", "qoderwork"},
        {"qoder work", "qoderwork"},
        {"kimi-cli", "kimi"},
        {"kimicli", "kimi"},
        {"kimi-code", "kimi"},
        {"kimicode", "kimi"},
        {"kimi_code", "kimi"},
        {"kimi-code-cli", "kimi"},
        {"kimicodecli", "kimi"},
        {"kimi_code_cli", "kimi"},
        {"kiro-cli", "kiro"},
        {"kirocli", "kiro"},
        {"codebuddycn", "codybuddycn"},
        {"codybuddy-cn", "codybuddycn"},
        {"step-fun", "stepfun"},
        {"step fun", "stepfun"},
        {"trae-cn", "traecn"},
        {"trae_cn", "traecn"},
        {"trae cn", "traecn"},
        {"traecli", "traecli"},
        {"omp", "pi"},
        {"oh-my-pi", "pi"},
        {"oh my pi", "pi"},
        {"z-code", "zcode"},
        {"z code", "zcode"},
    };
    ASSERT_EQ(std::size(aliases), AgentSources::sourceAliases.size());
    for (const auto& [alias, source] : aliases)
        EXPECT_EQ(AgentSources::normalizedSupportedSource(alias), std::optional<std::string>(source))
            << alias;
}

TEST_F(AgentSourcesTest, NormalisesSpellingsAndPrefixFamilies) {
    const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
        {" Cursor-Agent ", "cursor-cli"},
        {"CURSOR-AGENT", "cursor-cli"},
        {"FACTORY", "droid"},
        {"\tKimi_Code_CLI\n", "kimi"},
        // Versioned and suffixed names fall to the first prefix family they start with.
        {"google-antigravity-beta", "google-antigravity"},
        {"googleantigravity2", "google-antigravity"},
        {"antigravity2", "antigravity"},
        {"trae-cn2", "trae"},
        {"traecn-beta", "traecn"},
        {"traecli2", "traecli"},
        {"codebuddycn-intl", "codybuddycn"},
        {"kimi-k2", "kimi"},
        {"hermes3", "hermes"},
        {"qwen3-coder", "qwen"},
        {"kiro-ide", "kiro"},
        {"stepfun-desktop", "stepfun"},
        {"workbuddy-x", "workbuddy"},
        {"openclaw-next", "openclaw"},
        // Neither alias, source nor family.
        {"claude-code", std::nullopt},
        {"copilot-cli", std::nullopt},
        {"gemini-cli", std::nullopt},
        {"codebuddy-cn", std::nullopt},
        {"", std::nullopt},
        {"  \n ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(AgentSources::normalizedSupportedSource(name), expected)
            << (name ? std::string(*name) : "<absent>") << " gave "
            << show(AgentSources::normalizedSupportedSource(name));
}

TEST_F(AgentSourcesTest, UserDefinedAgentsExtendTheVocabulary) {
    store(R"([
        {"name": " My Agent ", "source": " MyAgent ", "configPath": "~/.myagent/hooks.json", "format": "json"},
        {"name": "Numbered", "source": 7},
        {"name": "", "source": "quiet"},
        {"source": "nameless"},
        {"name": "Blank", "source": "   "},
        {"name": "Agy Clone", "source": "agy"},
        {"name": " Renamed ", "source": "MYAGENT"}
    ])");

    EXPECT_EQ(AgentSources::loadCustomSources(), (Sources{"myagent", "quiet", "nameless", "agy"}));
    EXPECT_EQ(AgentSources::loadCustomSourceNames(), (Names{{"myagent", "Renamed"}, {"agy", "Agy Clone"}}));
    EXPECT_EQ(AgentSources::normalizedSupportedSource("myagent"), "myagent");
    EXPECT_EQ(AgentSources::normalizedSupportedSource(" MyAgent "), "myagent");
    EXPECT_EQ(AgentSources::normalizedSupportedSource("nameless"), "nameless");
    EXPECT_EQ(AgentSources::normalizedSupportedSource("agy"), "google-antigravity") << "aliases come first";
    EXPECT_EQ(AgentSources::normalizedSupportedSource("myagent2"), std::nullopt);

    store(R"([{"source":" MyAgent ","name":" My Agent "}])");
    EXPECT_EQ(AgentSources::loadCustomSourceNames(), (Names{{"myagent", "My Agent"}}));
}

TEST_F(AgentSourcesTest, UnreadableDefinitionsGiveNoAgents) {
    const std::optional<std::string> stored[] = {
        std::nullopt,
        "",
        "not json",
        R"({"source": "myagent", "name": "My Agent"})",
        R"([{"source": "myagent", "name": "My Agent"}, "stray"])",
        R"("myagent")",
        "[{\"source\": \"my\xFF\"}]",
    };
    for (const auto& bytes : stored) {
        store(bytes);
        EXPECT_TRUE(AgentSources::loadCustomSources().empty()) << show(bytes);
        EXPECT_TRUE(AgentSources::loadCustomSourceNames().empty()) << show(bytes);
        EXPECT_EQ(AgentSources::normalizedSupportedSource("myagent"), std::nullopt) << show(bytes);
        EXPECT_EQ(AgentSources::normalizedSupportedSource("codex"), "codex") << show(bytes);
    }
}

TEST_F(AgentSourcesTest, DefinitionsAreReadAfreshOnEveryCall) {
    store(R"([{"source": "first"}])");
    EXPECT_EQ(AgentSources::normalizedSupportedSource("first"), "first");
    store(R"([{"source": "second"}])");
    EXPECT_EQ(AgentSources::normalizedSupportedSource("first"), std::nullopt);
    EXPECT_EQ(AgentSources::normalizedSupportedSource("second"), "second");
}

TEST(AgentSources, MachineWokenTurns) {
    EXPECT_TRUE(AgentSources::isMachineWokenTurn(std::nullopt, "agent-1"));
    EXPECT_TRUE(AgentSources::isMachineWokenTurn("fix the bug", ""));
    EXPECT_TRUE(
        AgentSources::isMachineWokenTurn(" \n<task-notification>done</task-notification>", std::nullopt));
    EXPECT_FALSE(AgentSources::isMachineWokenTurn("<Task-Notification>done", std::nullopt));
    EXPECT_FALSE(AgentSources::isMachineWokenTurn("see <task-notification>", std::nullopt));
    EXPECT_FALSE(AgentSources::isMachineWokenTurn("fix the bug", std::nullopt));
    EXPECT_FALSE(AgentSources::isMachineWokenTurn(std::nullopt, std::nullopt));
}

TEST(AgentSources, AppBundleTablesMatchExactly) {
    EXPECT_EQ(AgentSources::lookup(AgentSources::appBundleSources, "com.openai.codex"), "codex");
    EXPECT_EQ(AgentSources::lookup(AgentSources::appBundleNames, "com.tencent.codebuddy.cn"), "CodyBuddyCN");
    EXPECT_EQ(AgentSources::lookup(AgentSources::appBundleSources, "com.google.antigravity"),
              "google-antigravity");
    EXPECT_EQ(AgentSources::lookup(AgentSources::appBundleSources, "com.OpenAI.Codex"), std::nullopt);
    EXPECT_EQ(AgentSources::lookup(AgentSources::appBundleNames, "com.openai.codex "), std::nullopt);
    // Both maps share their keys, and every application runs a built-in source.
    for (std::size_t i = 0; i < AgentSources::appBundleNames.size(); ++i) {
        EXPECT_EQ(AgentSources::appBundleNames[i].first, AgentSources::appBundleSources[i].first);
        EXPECT_TRUE(
            AgentSources::contains(AgentSources::supportedSources, AgentSources::appBundleSources[i].second));
    }
}

TEST(AgentSources, SourceSetsAreSubsetsOfTheBuiltIns) {
    for (const auto source : AgentSources::ideHostSources)
        EXPECT_TRUE(AgentSources::contains(AgentSources::supportedSources, source)) << source;
    for (const auto source : AgentSources::ideCompletionSources)
        EXPECT_TRUE(AgentSources::contains(AgentSources::supportedSources, source)) << source;
    for (const auto& [alias, source] : AgentSources::sourceAliases)
        EXPECT_TRUE(AgentSources::contains(AgentSources::supportedSources, source)) << alias;
    EXPECT_TRUE(AgentSources::contains(AgentSources::ideCompletionSources, "cursor-cli"));
    EXPECT_FALSE(AgentSources::contains(AgentSources::ideHostSources, "cursor-cli"));
}

} // namespace
} // namespace vidav
