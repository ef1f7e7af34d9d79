#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

using Words = std::optional<std::vector<std::string>>;

HookEvent codexBashEvent(const JSONValue& toolInput, const std::string& toolName = "Bash") {
    JSONValue payload = JSONValue::object();
    payload["hook_event_name"] = "PermissionRequest";
    payload["_source"] = "codex";
    payload["session_id"] = "s1";
    payload["tool_name"] = toolName;
    payload["tool_input"] = toolInput;
    return *HookEvent::fromJSON(std::move(payload));
}

HookEvent codexCommand(const std::string& command) {
    JSONValue input = JSONValue::object();
    input["command"] = command;
    return codexBashEvent(input);
}

constexpr std::string_view kGitBlock = "# Added by Quillmere when \"Always Allow\" is clicked for Codex.\n"
                                       "prefix_rule(\n"
                                       "    pattern = [\"git\", \"commit\", \"-m\"],\n"
                                       "    decision = \"allow\",\n"
                                       "    justification = \"Allowed from Quillmere Always Allow\",\n"
                                       ")\n";

TEST(CodexAlwaysAllowTests, ShellPrefixTakesTheCommandsOwnFirstWords) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {R"(git commit -m "x y")", Words({"git", "commit", "-m"})},
        {"ls", Words({"ls"})},
        {"cd x && y", Words({"cd", "x"})},
        {"FOO=1 make", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"| grep x", std::nullopt},
        {"echo $(rm -rf ~)", Words({"echo"})},
        {"echo `rm -rf ~`", Words({"echo"})},
        {"echo a`rm -rf ~`", Words({"echo", "a"})},
        {R"("/opt/my tool/bin" run now later)", Words({"/opt/my tool/bin", "run", "now"})},
        {R"(printf a\ b)", Words({"printf", "a b"})},
        {"cat x > y", Words({"cat", "x"})},
        {"git status\nrm -rf /", Words({"git", "status"})},
    };
    for (const auto& [command, words] : cases)
        EXPECT_EQ(CodexPermissionRules::shellPrefix(command, CodexPermissionRules::kShellPrefixTokenLimit),
                  words)
            << command;
}

TEST(CodexAlwaysAllowTests, ASuggestionCountsOnlyWhenTheCommandBeginsWithIt) {
    JSONValue input = JSONValue::object();
    input["command"] = "rm -rf /tmp/x";
    input["prefix_rule"] = JSONValue::array({"ls"});
    EXPECT_EQ(CodexPermissionRules::prefixPattern(codexBashEvent(input)), Words({"rm", "-rf", "/tmp/x"}));
    input["command"] = "git push origin main";
    input["prefix_rule"] = JSONValue{{"pattern", JSONValue::array({"git", "push"})}};
    EXPECT_EQ(CodexPermissionRules::prefixPattern(codexBashEvent(input)), Words({"git", "push"}));
    // Without a command, Codex's own suggestion is all there is.
    JSONValue noCommand = JSONValue::object();
    noCommand["prefixRule"] = JSONValue::array({"cargo", "test"});
    EXPECT_EQ(CodexPermissionRules::prefixPattern(codexBashEvent(noCommand, "apply_patch")),
              Words({"cargo", "test"}));
    EXPECT_EQ(CodexPermissionRules::prefixPattern(codexBashEvent(JSONValue::object(), "apply_patch")),
              std::nullopt);
}

class CodexRulesFileTest : public ::testing::Test {
protected:
    bool allow(const HookEvent& event) {
        return CodexPermissionRules::persistAlwaysAllowRule(event, home.path());
    }

    testing::TemporaryDirectory home{"vidav-codex-home"};
    fs::path rules = home.path() / "rules" / "vidav.rules";
};

TEST_F(CodexRulesFileTest, ABashAlwaysAllowAppendsOneBlock) {
    const HookEvent event = codexCommand(R"(git commit -m "x y")");
    EXPECT_TRUE(CodexPermissionRules::canPersistAlwaysAllowRule(event, home.path()));
    EXPECT_FALSE(fs::exists(rules.parent_path())) << "asking creates nothing";
    ASSERT_TRUE(allow(event));
    EXPECT_EQ(testing::readFile(rules), kGitBlock);
    EXPECT_EQ(testing::fileMode(rules), 0600u);
    ASSERT_TRUE(allow(event));
    EXPECT_EQ(testing::readFile(rules), kGitBlock) << "the same pattern twice is one block";

    EXPECT_FALSE(CodexPermissionRules::canPersistAlwaysAllowRule(codexCommand("FOO=1 make"), home.path()));
    EXPECT_FALSE(allow(codexCommand("FOO=1 make")));
    EXPECT_TRUE(CodexPermissionRules::canPersistAlwaysAllowRule(
        *HookEvent::from(R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})"), home.path()))
        << "another agent keeps its own always-allow";
}

TEST_F(CodexRulesFileTest, HandWrittenRulesAndALastLineWithoutANewline) {
    struct Case {
        const char* name;
        std::string existing;
        bool alreadyAllowed;
    };
    const std::vector<Case> cases = {
        {"no decision", "prefix_rule(pattern = ['git', 'commit', '-m'])", true},
        {"allow in a comment's company",
         "prefix_rule ( # mine\n pattern = [\"git\",\"commit\",\"-m\"], decision='allow')\n", true},
        {"another decision", "prefix_rule(pattern = [\"git\", \"commit\", \"-m\"], decision = \"forbidden\")",
         false},
        {"a malformed string", "prefix_rule(pattern = [\"git\", \"commit\", \"-m\\q\"])", false},
        {"another pattern", "prefix_rule(pattern = [\"git\", \"commit\"])", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::create_directories(rules.parent_path());
        testing::writeFile(rules, row.existing);
        ASSERT_TRUE(allow(codexCommand("git commit -m x")));
        if (row.alreadyAllowed)
            EXPECT_EQ(testing::readFile(rules), row.existing);
        else
            EXPECT_EQ(testing::readFile(rules), row.existing + "\n" + std::string(kGitBlock));
    }
}

TEST_F(CodexRulesFileTest, TokensWithQuotesAndBackslashesReadBackEqual) {
    const std::vector<std::string> pattern = {"printf", "a\"b", "c\\d"};
    EXPECT_EQ(CodexPermissionRules::patternLine(pattern), R"(pattern = ["printf", "a\"b", "c\\d"],)");
    JSONValue input = JSONValue::object();
    input["command"] = R"(printf 'a"b' "c\\d")";
    const HookEvent event = codexBashEvent(input);
    EXPECT_EQ(CodexPermissionRules::prefixPattern(event), pattern);
    ASSERT_TRUE(allow(event));
    const std::string once = testing::readFile(rules);
    const auto parsed = CodexPermissionRules::parsedPrefixRules(once);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0], (CodexPermissionRules::ParsedPrefixRule{pattern, "allow"}));
    ASSERT_TRUE(allow(event));
    EXPECT_EQ(testing::readFile(rules), once);
}

} // namespace
} // namespace vidav
