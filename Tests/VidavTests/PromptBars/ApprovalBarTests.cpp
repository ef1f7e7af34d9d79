// The permission plate's own decisions: headline, server name, caption, age and the keys with their hints.
#include "Vidav/PromptBars/ApprovalBar.h"

#include "ZovirOrez/SessionList/SessionRest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

std::optional<JSONValue> approvalInput(const char* json) {
    return parseJSON(json).value();
}

TEST(ApprovalBarTests, TheHeadlineFollowsTheFirstRuleThatHolds) {
    struct Case {
        std::string tool;
        const char* input;
        std::optional<std::string> headline;
    };
    const std::vector<Case> cases{
        {"Edit", R"({"file_path":"/home/dev/src/main.cpp"})", "main.cpp"},
        {"Bash", R"({"file_path":"/tmp/x.log","description":"Say hello"})", "x.log"},
        {"mcp__fs__read", R"({"file_path":"notes.md"})", "notes.md"},
        {"Bash", R"({"command":"echo hello-from-mock","description":"Say hello"})", "Say hello"},
        {"Bash", R"({"command":"ls","description":""})", std::nullopt},
        {"Bash", R"({"command":"ls"})", std::nullopt},
        {"Grep", R"({"pattern":""})", ""},
        {"Glob", R"({"pattern":"**/*.qml"})", "**/*.qml"},
        {"grep", R"({"pattern":"x"})", std::nullopt},
        {"Edit", R"({"file_path":42})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.input);
        EXPECT_EQ(ApprovalBar::askHeadline(c.tool, approvalInput(c.input)), c.headline);
    }
    EXPECT_EQ(ApprovalBar::askHeadline("Bash", std::nullopt), std::nullopt);
    EXPECT_FALSE(ApprovalBar::wellShowsDescription("Bash", approvalInput(R"({"description":"Say hello"})")));
    EXPECT_TRUE(ApprovalBar::wellShowsDescription("Bash", approvalInput(R"({"description":""})")));
    EXPECT_EQ(ApprovalBar::serverName(approvalInput(R"({"server_name":"github"})")), "github");
    EXPECT_EQ(ApprovalBar::serverName(approvalInput(R"({"server_name":3})")), std::nullopt);
}

TEST(ApprovalBarTests, TheCaptionAndTheAgeComeFromTheSessionOfTheAsk) {
    const VidavClock fixedClock{[] { return TimePoint{}; }};
    SessionSnapshot session(std::nullopt, fixedClock);
    session.cwd = "/home/dev/project";
    const TimePoint asked = TimePoint{} + std::chrono::hours{1000};
    session.openPrompts.push_back(OpenPrompt{.id = "conn:1", .openedAt = asked});

    EXPECT_EQ(ApprovalBar::captionTitle(std::string("pane 2"), session), "pane 2");
    EXPECT_EQ(ApprovalBar::captionTitle(std::string(""), session),
              session.resolvedCardTitle(std::nullopt).title);
    EXPECT_EQ(ApprovalBar::captionTitle(std::string(""), std::nullopt), std::nullopt);

    EXPECT_EQ(ApprovalBar::askedAt(std::string("conn:1"), session), asked);
    EXPECT_EQ(ApprovalBar::askedAt(std::string("conn:9"), session), std::nullopt);
    EXPECT_EQ(ApprovalBar::askedAt(std::string("conn:1"), std::nullopt), std::nullopt);

    EXPECT_EQ(SessionRest::elapsedLabel(asked, asked + 29s), "<1m");
    EXPECT_EQ(SessionRest::elapsedLabel(asked, asked + 30s), "1m");
    EXPECT_EQ(ApprovalBar::nextAgeRedraw(asked, asked), asked + 30s);
    EXPECT_EQ(ApprovalBar::nextAgeRedraw(asked, asked + 29s), asked + 30s);
    EXPECT_EQ(ApprovalBar::nextAgeRedraw(asked, asked + 30s), asked + 60s);
    EXPECT_EQ(ApprovalBar::nextAgeRedraw(asked, asked + 95s), asked + 120s);
}

TEST(ApprovalBarTests, KeysShowTheirShortcutsOnlyWhileTheShortcutIsOn) {
    using Answer = ApprovalBar::Key::Answer;
    struct Case {
        std::string name;
        std::function<void(InMemorySettingsBackend&)> set;
        bool deny;
        bool allow;
        bool always;
    };
    const std::vector<Case> cases{
        {"defaults", [](auto&) {}, true, true, false},
        {"shortcuts off", [](auto& s) { s.setValue("shortcutsEnabled", false); }, false, false, false},
        {"deny off", [](auto& s) { s.setValue("shortcut_deny_enabled", false); }, false, true, false},
        {"always on", [](auto& s) { s.setValue("shortcut_approveAlways_enabled", true); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySettingsBackend settings;
        c.set(settings);
        const auto keys = ApprovalBar::keys(true, settings);
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_EQ(keys[0].answer, Answer::deny);
        EXPECT_EQ(keys[1].answer, Answer::dismiss);
        EXPECT_EQ(keys[2].answer, Answer::allowOnce);
        EXPECT_EQ(keys[3].answer, Answer::always);
        EXPECT_EQ(!keys[0].hint.empty(), c.deny);
        EXPECT_EQ(keys[1].hint, "") << "DISMISS never has one";
        EXPECT_EQ(!keys[2].hint.empty(), c.allow);
        EXPECT_EQ(!keys[3].hint.empty(), c.always);
    }
    InMemorySettingsBackend settings;
    EXPECT_EQ(ApprovalBar::keys(true, settings)[2].hint, "Ctrl+Alt+Y");
    const auto three = ApprovalBar::keys(false, settings);
    ASSERT_EQ(three.size(), 3u) << "ALWAYS only with a persistent approval";
    EXPECT_TRUE(three[2].primary);
}

} // namespace
} // namespace vidav
