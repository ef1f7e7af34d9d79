// The Usage page in a real settings window on the test display: the accounts the usage scan makes of status
// lines the real bridge kept, as their sections show them, the Codex group, and the bridge switch clicked
// with the real pointer over the real installer in a home of two Claude folders, one of whose settings is not
// JSON: the failure's footnote shows and the switch springs back off.
#include "MeterPipeline.h"
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Qt/SettingsUI/QmlUsagePage.h"
#include "ZovirOrez/AccountUsage/CodexUsageReader.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;

class UsagePageView : public testing::SettingsWindowView {
protected:
    UsagePageView() {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        ClaudeConfigPaths::invalidateCache();
        for (const char* dir : {"/.claude/projects", "/.claude-work/projects"})
            std::filesystem::create_directories(home.path().string() + dir);
        controller.setAccountMeters([this] { return meters; });
    }
    ~UsagePageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setAccountMeters({});
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }

    bool openOnUsage() {
        navigation.setRequestedPage(SettingsPage::usage);
        return openAndShown() && QTest::qWaitFor([&] { return model() != nullptr; }, 20000);
    }
    QmlUsagePage* model() const {
        QQuickItem* page = one("usagePage");
        return page ? qobject_cast<QmlUsagePage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    QString text(const QString& name, QQuickItem* under = nullptr) const {
        QQuickItem* found = one(name, under);
        return found ? found->property("text").toString() : QString("<none>");
    }
    std::vector<std::string> sectionTitles() const {
        std::vector<std::string> titles;
        for (QQuickItem* title : testing::itemsNamed(host.window()->contentItem(), "usageSectionTitle"))
            titles.push_back(title->property("text").toString().toStdString());
        return titles;
    }
    void grab(const std::string& name) const {
        drawnOnce();
        testing::grabAs(host.window(), name);
    }

    testing::TemporaryDirectory home{"vidav-usage-view"};
    std::vector<AccountMeter> meters;
};

TEST_F(UsagePageView, AccountsShowTheirTitlesWindowsAndPlan) {
    // Two folders of one home: a signed-in account whose session's status line went through the real bridge,
    // and one signed out that still counts its tokens. The page shows the rows the usage scan makes of them.
    testing::MeterPipeline pipeline(home.path().string());
    const TimePoint now = pipeline.clock.now();
    const std::string account = home.path().string() + "/.claude";
    const std::string signedOut = home.path().string() + "/.claude-work";
    testing::writeFile(home.path().string() + "/.claude.json",
                       R"({"oauthAccount":{"emailAddress":"dev@example.com","accountUuid":"acct-1",)"
                       R"("organizationRateLimitTier":"default_claude_max_5x"}})");
    testing::writeFile(signedOut + "/.claude.json", "{}");
    const auto transcriptLine = [&](const char* id) {
        return R"({"type":"assistant","timestamp":")" + formatISO8601(now - minutes(10)) +
               R"(","message":{"id":")" + id + R"(","usage":{"input_tokens":12400,"output_tokens":3100}}})" +
               "\n";
    };
    for (const std::string& dir : {account, signedOut})
        std::filesystem::create_directories(dir + "/projects/p");
    testing::writeFile(account + "/projects/p/s1.jsonl", transcriptLine("m1"));
    testing::writeFile(signedOut + "/projects/p/s2.jsonl", transcriptLine("m2"));
    pipeline.statusLine(
        account, testing::MeterPipeline::rateLimitsPayload("s1", 42, now + minutes(150), 7, now + hours(80)));
    pipeline.liveDirs = {account, signedOut};
    meters = pipeline.scan();
    ASSERT_EQ(meters.size(), 2U);

    ASSERT_TRUE(openOnUsage());
    ASSERT_TRUE(until([&] { return sectionTitles().size() == 2; }));
    // Rows go by label in byte order: the signed-out folder's path before the e-mail.
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"Signed out", "dev@example.com"}));
    EXPECT_EQ(text("usageNoAccounts"), "<none>");
    QQuickItem* signedIn = one("usageSection-1");
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(text("usagePlan", signedIn), "Max 5×");
    EXPECT_NE(one("usageWindow-5h", signedIn), nullptr);
    EXPECT_NE(one("usageWindow-week", signedIn), nullptr);
    EXPECT_EQ(text("usageLimitsAbsent", one("usageSection-0")),
              "Turn on «Read usage from Claude Code's status line» to see the 5-hour and weekly meters.");
    grab("settings-usage-accounts");

    // A Codex home alone: its rollout's limits, read 45 minutes ago.
    CodexUsageReader::Reading rollout;
    rollout.sessionId = "cx";
    rollout.windows.fiveHour = RateWindow{63, now + minutes(40), 300};
    rollout.fetchedAt = system_clock::now() - minutes(45);
    pipeline.codexHomes = {CodexUsageReader::signals(home.path().string() + "/.codex", {rollout}, 1)};
    pipeline.liveDirs.clear();
    meters = pipeline.scan();
    ASSERT_EQ(meters.size(), 1U);
    model()->page().appeared();
    ASSERT_TRUE(until([&] { return one("usageSection-0") && one("usageWindow-5h", one("usageSection-0")); }));
    EXPECT_TRUE(sectionTitles().empty()) << "one Codex account has no header of its own";
    EXPECT_EQ(text("usageNoAccounts"), "No Claude sessions found on this computer yet.");
    EXPECT_TRUE(text("usageDataAsOf").startsWith("Read 45 m ago"));
    grab("settings-usage-codex");
}

TEST_F(UsagePageView, TheBridgeSwitchRefusedByASettingsFileThatIsNotJSONSpringsBack) {
    const std::string own = home.path().string() + "/.claude/settings.json";
    const std::string ownText =
        "{\n  \"statusLine\": {\n    \"type\": \"command\",\n    \"command\": \"mine\"\n  }\n}\n";
    testing::writeFile(own, ownText);
    const std::string broken = home.path().string() + "/.claude-work/settings.json";
    testing::writeFile(broken, "{\"theme\": ");
    ASSERT_TRUE(openOnUsage());
    QQuickItem* toggle = one("usageBridgeSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("checked").toBool());

    click(toggle);
    ASSERT_TRUE(until([&] { return text("usageBridgeFailure") != "<none>"; }));
    EXPECT_EQ(text("usageBridgeFailure"),
              "Couldn't edit Claude Code's settings — the file is not valid JSON. Fix it and try again.");
    EXPECT_TRUE(until([&] { return !one("usageBridgeSwitch")->property("checked").toBool(); }));
    EXPECT_EQ(settings->boolean("usageBridgeEnabled"), std::nullopt);
    EXPECT_EQ(settings->boolean("usageBridgeOfferDone"), true);
    EXPECT_EQ(testing::readFile(own), ownText);
    EXPECT_EQ(testing::readFile(broken), "{\"theme\": ");
    grab("settings-usage-failure");

    // Mended, the next click takes and the footnote goes.
    testing::writeFile(broken, "{\"theme\": \"dark\"}\n");
    click(one("usageBridgeSwitch"));
    ASSERT_TRUE(until([&] { return settings->boolean("usageBridgeEnabled") == true; }));
    EXPECT_TRUE(until([&] { return text("usageBridgeFailure") == "<none>"; }));
    EXPECT_TRUE(until([&] { return one("usageBridgeSwitch")->property("checked").toBool(); }));
}

} // namespace
} // namespace vidav
