// The Usage page in a real settings window on the test display: the accounts as their sections show them,
// the Codex group, and the bridge switch clicked with the real pointer over the real installer in a home of
// two Claude folders, one of whose settings is not JSON: the failure's footnote shows and the switch springs
// back off.
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Qt/SettingsUI/QmlUsagePage.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"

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

AccountMeter viewMeter(MeterProvider provider, std::string key) {
    AccountMeter meter;
    meter.provider = provider;
    meter.accountKey = std::move(key);
    return meter;
}

TEST_F(UsagePageView, AccountsShowTheirTitlesWindowsAndPlan) {
    const TimePoint now = system_clock::now();
    AccountMeter max = viewMeter(MeterProvider::claude, "acct-1");
    max.email = "dev@example.com";
    max.tierLabel = "Max 5×";
    max.windows = RateWindows{RateWindow{42, now + minutes(150), 300}, RateWindow{7, now + hours(80), 10080}};
    max.fetchedAt = now - minutes(2);
    max.tokensCounted = true;
    max.fiveHourTokens = {12'400, 3'100, 0, 0, 6};
    max.todayTokens = {48'000, 9'900, 0, 0, 20};
    AccountMeter signedOut = viewMeter(MeterProvider::claude, "/home/u/.claude-old");
    signedOut.isSignedOut = true;
    meters = {max, signedOut};
    ASSERT_TRUE(openOnUsage());
    ASSERT_TRUE(until([&] { return sectionTitles().size() == 2; }));
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"dev@example.com", "Signed out"}));
    EXPECT_EQ(text("usageNoAccounts"), "<none>");
    QQuickItem* first = one("usageSection-0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text("usagePlan", first), "Max 5×");
    EXPECT_NE(one("usageWindow-5h", first), nullptr);
    EXPECT_NE(one("usageWindow-week", first), nullptr);
    EXPECT_EQ(text("usageLimitsAbsent", one("usageSection-1")),
              "Turn on «Read usage from Claude Code's status line» to see the 5-hour and weekly meters.");
    grab("settings-usage-accounts");

    AccountMeter codex = viewMeter(MeterProvider::codex, home.path().string() + "/.codex");
    codex.windows = RateWindows{RateWindow{63, now + minutes(40), 300}, std::nullopt};
    codex.fetchedAt = now - minutes(45);
    meters = {codex};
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
