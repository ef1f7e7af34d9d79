#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;
using Rung = SessionSnapshot::SessionTitleRung;

const TimePoint kTitleT0 = time_point_cast<Duration>(sys_days{2026y / December / 17}) + hours{1};

class CardTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home_.path().string()));
        ProjectFolders::clearCursorLeafMemo();
    }
    void TearDown() override {
        VidavHome::setCurrent(std::nullopt);
        setCustomCLIConfigsProvider([]() -> std::optional<std::string> { return std::nullopt; });
    }

    static SessionSnapshot session(std::string source = "codex") {
        SessionSnapshot record(kTitleT0, testing::TestClock(kTitleT0).clock());
        record.source = std::move(source);
        return record;
    }

    testing::TemporaryDirectory home_{"vidav-titles"};
};

TEST_F(CardTitleTest, JunkAgentNamesAreAnAgentKindWithAtMostANumber) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"claude", true},
        {"Codex2", true},
        {"codex 2", false},
        {"codex-2", false},
        {"codex5mini", false},
        {"GEMINI12", true},
        {"kimi\u0663", true}, // Arabic-Indic three is a number
                              // character too
        {"pi\u00BD", true},
        {"12", false},
        {"", false},
        {"fix tests", false},
        {"codex2b", false},
        {"mastracode", true},
    };
    for (const auto& [name, junk] : cases)
        EXPECT_EQ(SessionSnapshot::isJunkAgentName(name), junk) << name;
}

TEST_F(CardTitleTest, TabLabelsAndTerminalTitlesDropWhatCarriesNoInformation) {
    EXPECT_EQ(SessionSnapshot::usableTabLabel(std::nullopt), std::nullopt);
    EXPECT_EQ(SessionSnapshot::usableTabLabel(" 3 "), std::nullopt);
    EXPECT_EQ(SessionSnapshot::usableTabLabel("3a"), "3a");
    EXPECT_EQ(SessionSnapshot::usableTabLabel("  "), std::nullopt);
    EXPECT_EQ(SessionSnapshot::usableHerdrPaneName(" pane "), "pane");
    EXPECT_EQ(SessionSnapshot::usableHerdrPaneName("\n"), std::nullopt);

    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> titles{
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {"\u2733 Claude Code", std::nullopt},
        {"\u25D0 \u25D1", std::nullopt},
        {"\u25CF fix tests", "fix tests"},
        {"* \u2802\u2736 Fix Tests ", "Fix Tests"},
        {"TERMINAL", std::nullopt},
        {"codex review", "codex review"},
        // A glyph that is part of a larger character is text.
        {"*\u0301 starred", "*\u0301 starred"},
    };
    for (const auto& [title, expected] : titles)
        EXPECT_EQ(SessionSnapshot::usableTerminalTitle(title), expected) << title.value_or("<absent>");
}

TEST_F(CardTitleTest, LadderTakesTheFirstRungThatGivesAName) {
    struct Case {
        const char* what;
        void (*setUp)(SessionSnapshot&);
        std::optional<std::string> pane;
        std::string title;
        Rung rung;
    };
    const std::vector<Case> cases{
        {"user name beats all",
         [](SessionSnapshot& s) {
             s.userDisplayName = " Mine ";
             s.herdrTabLabel = "tab";
         },
         "pane", "Mine", Rung::userRename},
        {"blank user name ignored", [](SessionSnapshot& s) { s.userDisplayName = "  "; }, "pane", "pane",
         Rung::agentName},
        {"user name on a Virare card",
         [](SessionSnapshot& s) {
             s.source = "virare";
             s.userDisplayName = "Mine";
             s.virareTitle = "T";
         },
         std::nullopt, "Mine", Rung::userRename},
        {"Virare without title",
         [](SessionSnapshot& s) {
             s.source = "virare";
             s.herdrTabLabel = "tab";
         },
         "pane", "Virare", Rung::virare},
        {"Virare title",
         [](SessionSnapshot& s) {
             s.source = "virare";
             s.virareTitle = " Audit ";
         },
         std::nullopt, "Audit", Rung::virare},
        {"chat without title",
         [](SessionSnapshot& s) {
             s.source = "claudechat";
             s.terminalTabTitle = "t";
         },
         "pane", "Claude Chat", Rung::claudechat},
        {"real pane name", [](SessionSnapshot& s) { s.herdrTabLabel = "tab"; }, " codex-2 ", "codex-2",
         Rung::agentName},
        {"junk pane name loses to the tab", [](SessionSnapshot& s) { s.herdrTabLabel = "tab"; }, "Codex2",
         "tab", Rung::tabLabel},
        {"junk pane name beats the folder", [](SessionSnapshot& s) { s.cwd = "/work/proj"; }, "Codex2",
         "Codex2", Rung::junkAgentName},
        {"numeric tab skipped",
         [](SessionSnapshot& s) {
             s.herdrTabLabel = "3";
             s.sessionTitle = "title";
         },
         std::nullopt, "title", Rung::sessionTitle},
        {"census name on a Claude card",
         [](SessionSnapshot& s) {
             s.source = "claude";
             s.claudeAgentListName = " fix \n tests ";
             s.sessionTitle = "title";
         },
         std::nullopt, "fix tests", Rung::sessionTitle},
        {"census name ignored elsewhere",
         [](SessionSnapshot& s) {
             s.claudeAgentListName = "census";
             s.sessionTitle = "title";
         },
         std::nullopt, "title", Rung::sessionTitle},
        {"herdr terminal title first",
         [](SessionSnapshot& s) {
             s.herdrTerminalTitle = "\u2733 Claude Code";
             s.terminalTabTitle = "\u25CF fix tests";
         },
         std::nullopt, "fix tests", Rung::terminalTitle},
        {"folder", [](SessionSnapshot& s) { s.cwd = "/work/proj"; }, std::nullopt, "proj", Rung::cwdLeaf},
        {"nothing known", [](SessionSnapshot&) {}, "  ", "Session", Rung::cwdLeaf},
    };
    for (const Case& c : cases) {
        SessionSnapshot record = session();
        c.setUp(record);
        EXPECT_EQ(record.resolvedCardTitle(c.pane), (SessionSnapshot::ResolvedTitle{c.title, c.rung}))
            << c.what;
        EXPECT_EQ(record.cardTitle(c.pane), c.title) << c.what;
    }
}

TEST_F(CardTitleTest, DisplayNameIsTheFolderLabelElseSession) {
    SessionSnapshot record = session();
    record.cwd = "/work/proj";
    EXPECT_EQ(record.displayName(), "proj");
    record.cwd = home_.path().string();
    EXPECT_EQ(record.displayName(), "Session");
}

TEST_F(CardTitleTest, SmallNamesAroundTheTitle) {
    SessionSnapshot record = session();
    EXPECT_EQ(record.displaySessionId("key"), "key");
    record.providerSessionId = "  ";
    EXPECT_EQ(record.displaySessionId("key"), "key");
    record.providerSessionId = " thread-1 ";
    EXPECT_EQ(record.displaySessionId("key"), "thread-1");

    EXPECT_EQ(record.sessionLabel(), std::nullopt);
    record.sessionTitle = " \n ";
    EXPECT_EQ(record.sessionLabel(), std::nullopt);
    EXPECT_EQ(record.remoteDisplayName(), std::nullopt);
    record.remoteHostName = " box ";
    EXPECT_EQ(record.remoteDisplayName(), "box");
}

} // namespace
} // namespace vidav
