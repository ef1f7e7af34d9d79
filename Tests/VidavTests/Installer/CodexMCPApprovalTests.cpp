#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/CodexMCPApprovalDocument.h"

#include "../Installer/InstallerHome.h"
#include "../Installer/PythonCheck.h"
#include "MCPApprovalProperty.h"
#include "TestSupport.h"
#include "Vidav/Installer/HookRepair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServerConfig = R"(model = "gpt-5"  # the default
approvals = ["a", 'b']
retries = 3
ratio = 1_000.5e-3

[mcp_servers.docs]
command = "docs-server"
args = ["--stdio"]
enabled_tools = ["search", "fetch"]
)";

HookEvent codexMCPEvent(const std::string& toolName) {
    return *HookEvent::from(R"({"hook_event_name":"PermissionRequest","_source":"codex","session_id":"s1",)"
                            R"("tool_name":")" +
                            toolName + R"(","tool_input":{}})");
}

class CodexMCPApprovalTest : public ::testing::Test {
protected:
    bool approve(const std::string& toolName) {
        return CodexPermissionRules::persistAlwaysAllowRule(codexMCPEvent(toolName), home.path());
    }

    testing::TemporaryDirectory home{"vidav-codex-home"};
    fs::path config = home.path() / "config.toml";
};

TEST_F(CodexMCPApprovalTest, RefusedDocumentsAndServersStayUntouched) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"CRLF", "[mcp_servers.docs]\r\ncommand = \"d\"\r\nenabled_tools = [\"search\"]\r\n"},
        {"multi-line string", std::string(kServerConfig) + "notes = \"\"\"\nx\n\"\"\"\n"},
        {"inline table", std::string(kServerConfig) + "env = { A = \"1\" }\n"},
        {"date", "when = 2026-01-01\n" + std::string(kServerConfig)},
        {"dotted key", "a.b = 1\n" + std::string(kServerConfig)},
        {"array of tables", std::string(kServerConfig) + "[[profiles]]\nname = \"x\"\n"},
        {"command and url", std::string(kServerConfig) + "url = \"https://x\"\n"},
        {"neither", "[mcp_servers.docs]\nenabled_tools = [\"search\"]\n"},
        {"empty command", "[mcp_servers.docs]\ncommand = \"\"\nenabled_tools = [\"search\"]\n"},
        {"disabled", std::string(kServerConfig) + "enabled = false\n"},
        {"enabled as text", std::string(kServerConfig) + "enabled = \"yes\"\n"},
        {"other scheme", "[mcp_servers.docs]\nurl = \"ftp://x\"\nenabled_tools = [\"search\"]\n"},
        {"no enabled_tools", "[mcp_servers.docs]\ncommand = \"d\"\n"},
        {"tool not listed", "[mcp_servers.docs]\ncommand = \"d\"\nenabled_tools = [\"fetch\"]\n"},
        {"disabled tool", std::string(kServerConfig) + "disabled_tools = [\"search\"]\n"},
        {"a plugin's server", std::string(kServerConfig) + "[plugins.p.mcp_servers.docs]\ncommand = \"e\"\n"},
        {"missing server table", "[mcp_servers.docs.tools.search]\napproval_mode = \"prompt\"\n"},
        // Text that Codex's TOML reader refuses, though every line looks like one the document knows.
        {"U+0001 in a comment", std::string(kServerConfig) + "# one \x01 two\n"},
        {"U+0002 in a comment", "# \x02\n" + std::string(kServerConfig)},
        {"NUL in a comment", std::string(kServerConfig) + std::string("# a\0b\n", 6)},
        {"a line of a no-break space", std::string(kServerConfig) + "\u00A0\n"},
        {"an integer past 64 bits", "limit = 6666666666666666666666666\n" + std::string(kServerConfig)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        testing::writeFile(config, text);
        EXPECT_FALSE(
            CodexPermissionRules::canPersistAlwaysAllowRule(codexMCPEvent("mcp__docs__search"), home.path()));
        EXPECT_FALSE(approve("mcp__docs__search"));
        EXPECT_EQ(testing::readFile(config), text);
    }
    const std::string alike = "[mcp_servers.my_docs]\ncommand = \"d\"\nenabled_tools = [\"search\"]\n"
                              "[mcp_servers.\"my-docs\"]\ncommand = \"e\"\n";
    testing::writeFile(config, alike);
    EXPECT_FALSE(approve("mcp__my_docs__search")) << "another server's name normalises alike";
    EXPECT_EQ(testing::readFile(config), alike);
    testing::writeFile(config, "[mcp_servers.codex_apps]\ncommand = \"d\"\nenabled_tools = [\"search\"]\n");
    EXPECT_FALSE(approve("mcp__codex_apps__search"));
    // Another agent's MCP tool is never written into Codex's files.
    testing::writeFile(config, std::string(kServerConfig));
    EXPECT_FALSE(CodexPermissionRules::persistAlwaysAllowRule(
        *HookEvent::from(R"({"hook_event_name":"PermissionRequest","tool_name":"mcp__docs__search"})"),
        home.path()));
    EXPECT_EQ(testing::readFile(config), kServerConfig);
}

constexpr std::string_view kTomlEquality = R"(
import sys, tomllib
before = tomllib.load(open(sys.argv[1], "rb"))
after = tomllib.load(open(sys.argv[2], "rb"))
tools = after["mcp_servers"]["docs"].pop("tools")
assert tools["search"].pop("approval_mode") == "approve", tools
before["mcp_servers"]["docs"].pop("tools", None)
rest = {k: v for k, v in tools.items() if v}
assert not rest and not tools["search"], tools
assert before == after, (before, after)
print("equal")
)";

TEST_F(CodexMCPApprovalTest, AnApprovalLoadsInTomllibWithEveryOtherValueEqual) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::string base(kServerConfig);
    const std::vector<Case> cases = {
        {"a new block", base,
         base + "\n# Added by Quillmere when \"Always Allow\" is clicked for a Codex MCP tool.\n"
                "[mcp_servers.docs.tools.search]\napproval_mode = \"approve\"\n"},
        {"the tool's own table", base + "\n[mcp_servers.docs.tools.search]\n",
         base + "\n[mcp_servers.docs.tools.search]\napproval_mode = \"approve\"\n"},
        {"another mode", base + "\n[mcp_servers.docs.tools.search]\napproval_mode = 'prompt' # asked\n",
         base + "\n[mcp_servers.docs.tools.search]\napproval_mode = \"approve\" # asked\n"},
        {"no final newline", base.substr(0, base.size() - 1),
         base + "\n# Added by Quillmere when \"Always Allow\" is clicked for a Codex MCP tool.\n"
                "[mcp_servers.docs.tools.search]\napproval_mode = \"approve\"\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        testing::writeFile(config, row.before);
        EXPECT_TRUE(
            CodexPermissionRules::canPersistAlwaysAllowRule(codexMCPEvent("mcp__docs__search"), home.path()));
        EXPECT_EQ(testing::readFile(config), row.before) << "asking writes nothing";
        ASSERT_TRUE(approve("mcp__docs__search"));
        EXPECT_EQ(testing::readFile(config), row.after);
        const auto checked = testing::runPython(kTomlEquality, {row.before, testing::readFile(config)});
        EXPECT_EQ(checked.status, 0) << checked.output;
        // Approving again changes nothing.
        struct stat before {};
        ::stat(config.c_str(), &before);
        EXPECT_TRUE(approve("mcp__docs__search"));
        struct stat after {};
        ::stat(config.c_str(), &after);
        EXPECT_EQ(before.st_ino, after.st_ino);
    }
}

// The seeded random twin of the document's fuzz target: the server's document with lines added that Codex
// reads, and lines its TOML reader refuses though they look like the document's own.
TEST(CodexMCPApprovalProperty, RandomDocumentsAreTakenOnlyWhenCodexReadsThem) {
    const std::vector<std::string> lines = {"# a comment",
                                            "# one \x01 two",
                                            std::string("# a\0b", 5),
                                            "# \x02",
                                            "\u00A0",
                                            "limit = 6666666666666666666666666",
                                            "limit = 9223372036854775807",
                                            "name = \"x\" # named",
                                            "",
                                            "[mcp_servers.docs.tools.search]",
                                            "approval_mode = \"prompt\"",
                                            "flag = true",
                                            "list = [\"a\", 'b']",
                                            "size = 1_000"};
    std::mt19937 random(122);
    const auto pick = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    int taken = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string top;
        std::string bottom;
        for (std::size_t i = pick(3); i > 0; --i)
            top += lines[pick(lines.size())] + "\n";
        for (std::size_t i = pick(4); i > 0; --i)
            bottom += lines[pick(lines.size())] + "\n";
        const std::string text = top + std::string(kServerConfig) + bottom;
        ASSERT_EQ(MCPApprovalProperty::violation(text), std::nullopt) << text;
        taken += static_cast<int>(CodexMCPApprovalDocument::parse(text).has_value());
    }
    // Most documents are ones the writer takes.
    EXPECT_GT(taken, 300);
}

TEST_F(CodexMCPApprovalTest, ADoubleUnderscoreNameNeedsExactlyOneSupportedSplit) {
    const std::string a = "[mcp_servers.a]\ncommand = \"x\"\nenabled_tools = [\"b__c\"]\n";
    const std::string ab = "[mcp_servers.a__b]\ncommand = \"y\"\nenabled_tools = [\"c\"]\n";
    auto document = CodexMCPApprovalDocument::parse(a + ab);
    ASSERT_TRUE(document.has_value());
    EXPECT_FALSE(document->verifiedTarget("mcp__a__b__c").has_value());
    document = CodexMCPApprovalDocument::parse(a);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->verifiedTarget("mcp__a__b__c"), (std::pair<std::string, std::string>("a", "b__c")));
    EXPECT_FALSE(document->verifiedTarget("a__b__c").has_value());
}

constexpr std::string_view kOwnedComment =
    "# Added by Quillmere when \"Always Allow\" is clicked for a Codex MCP tool.";

std::string ownedBlock(const std::string& server, const std::string& tool) {
    return std::string(kOwnedComment) + "\n[mcp_servers." + server + ".tools." + tool +
           "]\napproval_mode = \"approve\"\n";
}

class CodexOrphanRepairTest : public testing::InstallerHome {
protected:
    fs::path codexHome() const { return path(".codex"); }
    fs::path config() const { return codexHome() / "config.toml"; }
    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(codexHome()))
            if (entry.path().filename().string().starts_with("config.toml.vidav-"))
                found.push_back(entry.path());
        return found;
    }
};

TEST_F(CodexOrphanRepairTest, RemovesOnlyOrphanedOwnedBlocksAndKeepsABackup) {
    const std::string kept =
        "model = \"gpt-5\"\n\n[mcp_servers.live]\ncommand = \"l\"\nenabled_tools = [\"t\"]\n";
    const std::string edited = "# Added by me\n[mcp_servers.hand.tools.t]\napproval_mode = \"approve\"\n";
    const std::string grown = std::string(kOwnedComment) +
                              "\n[mcp_servers.grown.tools.t]\napproval_mode = \"approve\"\nnote = \"mine\"\n";
    const std::string before = kept + "\n" + ownedBlock("live", "t") + "\n" + ownedBlock("gone", "t") + "\n" +
                               ownedBlock("gone", "u") + "\n" + edited + "\n" + grown;
    write(".codex/config.toml", before);
    EXPECT_TRUE(CodexPermissionRules::repairOwnedOrphanMCPRules(codexHome()));
    EXPECT_EQ(testing::readFile(config()),
              kept + "\n" + ownedBlock("live", "t") + "\n" + "\n" + "\n" + edited + "\n" + grown);
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().ends_with(".bak"));
    EXPECT_EQ(saved[0].filename().string().size(), std::string("config.toml.vidav-").size() + 36 + 4);
    EXPECT_EQ(testing::readFile(saved[0]), before);
    EXPECT_EQ(testing::fileMode(saved[0]), 0600u);
    EXPECT_TRUE(CodexMCPApprovalDocument::parse(testing::readFile(config())).has_value());

    EXPECT_FALSE(CodexPermissionRules::repairOwnedOrphanMCPRules(codexHome())) << "nothing is left to do";
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(CodexOrphanRepairTest, VerifyAndRepairRunsIt) {
    disableEverything();
    enable("codex");
    const std::string before = "model = \"gpt-5\"\n\n" + ownedBlock("gone", "t");
    write(".codex/config.toml", before);
    (void)ConfigInstaller::verifyAndRepair(*store);
    EXPECT_EQ(testing::readFile(config()).find("[mcp_servers.gone"), std::string::npos)
        << testing::readFile(config());
    EXPECT_EQ(backups().size(), 1u);
}

} // namespace
} // namespace vidav
