// The chrome charge adds up the rows on show above the cards.
#include "Vidav/Panel/PanelChromeCharge.h"
#include "Vidav/Panel/UsageBridgeOfferRow.h"

#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidav {
namespace {

const TimePoint chargeNow{std::chrono::seconds{1'800'000'000}};

AccountMeter meterFetched(Duration ago, std::string key = "a") {
    AccountMeter meter;
    meter.accountKey = std::move(key);
    meter.fetchedAt = chargeNow - ago;
    return meter;
}

std::vector<AccountMeter> freshMeters(int count) {
    std::vector<AccountMeter> meters;
    for (int i = 0; i < count; ++i)
        meters.push_back(meterFetched(std::chrono::seconds{60}, "account" + std::to_string(i)));
    return meters;
}

TEST(PanelChromeChargeTests, AddsTheRowsOnShow) {
    const ArchiveUndoOffer offer{"s1", chargeNow};
    struct Case {
        const char* what;
        PanelChromeState state;
        bool showUsageStats;
        double charge;
    };
    const Case cases[] = {
        {"nothing on show", {}, true, 37.5},
        {"one meter", {freshMeters(1)}, true, 37.5 + 19 + 8},
        {"six meters count four rows", {freshMeters(6)}, true, 37.5 + 84},
        {"meters hidden", {freshMeters(3)}, false, 37.5},
        {"a meter fetched just 1800 s ago", {{meterFetched(std::chrono::seconds{1800})}}, true, 37.5 + 27},
        {"a meter fetched over 1800 s ago", {{meterFetched(std::chrono::seconds{1801})}}, true, 37.5},
        {"a meter never fetched", {{AccountMeter{"a"}}}, true, 37.5},
        {"an undo offer", {{}, offer}, true, 37.5 + 24},
        {"the bridge offer", {{}, std::nullopt, true}, true, 37.5 + 15},
        {"two meters, an undo offer and the bridge offer",
         {freshMeters(2), offer, true},
         true,
         37.5 + 46 + 24 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PanelChromeCharge::current(37, c.state, c.showUsageStats, chargeNow), c.charge);
    }
}

class UsageBridgeOfferRowTests : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::setDefaultsOverride(store);
        SettingsManager::registerDefaults(*store);
    }
    void TearDown() override { SettingsStore::setDefaultsOverride(nullptr); }

    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
};

TEST_F(UsageBridgeOfferRowTests, ShowsWhileAMeterLacksLimitsTheBridgeWouldSupply) {
    AccountMeter withLimits = meterFetched(std::chrono::seconds{1});
    withLimits.tierLabel = "Pro";
    withLimits.windows = RateWindows{RateWindow{10, chargeNow + std::chrono::hours{1}, 300}, std::nullopt};
    AccountMeter lackingMeter = meterFetched(std::chrono::seconds{1}, "b");
    lackingMeter.tierLabel = "Max 5x";
    lackingMeter.fiveHourTokens.messageCount = 1;
    const std::vector<AccountMeter> lacking{withLimits, lackingMeter};
    EXPECT_TRUE(UsageBridgeOfferRow::showsNow(lacking, true));
    EXPECT_FALSE(UsageBridgeOfferRow::showsNow({withLimits}, true));
    EXPECT_FALSE(UsageBridgeOfferRow::showsNow({}, true));
    EXPECT_FALSE(UsageBridgeOfferRow::showsNow(lacking, false)); // Claude off

    struct Case {
        const char* key;
        bool value;
    };
    for (const Case& c : {Case{"usageBridgeOfferDone", true}, Case{"usageBridgeEnabled", true},
                          Case{"showUsageStats", false}}) {
        SCOPED_TRACE(c.key);
        store->setValue(c.key, c.value);
        EXPECT_FALSE(UsageBridgeOfferRow::showsNow(lacking, true));
        store->removeValue(c.key);
        EXPECT_TRUE(UsageBridgeOfferRow::showsNow(lacking, true));
    }
}

TEST(UsageBridgeOfferRowDecision, AsksTheSettingsFirstThenLooksForAClaudePlanWithoutWindows) {
    const auto meter = [](std::optional<std::string> tier, MeterProvider provider = MeterProvider::claude,
                          std::optional<RateWindows> windows = std::nullopt) {
        AccountMeter made = meterFetched(std::chrono::seconds{1});
        made.tierLabel = std::move(tier);
        made.provider = provider;
        made.windows = windows;
        made.fiveHourTokens.messageCount = 1; // used in the last five hours
        return made;
    };
    struct Case {
        const char* what;
        std::vector<AccountMeter> meters;
        bool shows;
    };
    const RateWindows bothAbsent{};
    const RateWindows weekOnly{std::nullopt, RateWindow{10, chargeNow + std::chrono::hours{9}, 10080}};
    for (const Case& c : {
             Case{"Pro without windows", {meter("Pro")}, true},
             Case{"Max 20x", {meter("Max 20x")}, true},
             Case{"a raw claude_max tier", {meter("default_claude_max_5x")}, true},
             Case{"a raw claude_pro tier", {meter("claude_pro")}, true},
             Case{"both windows absent counts as missing",
                  {meter("Pro", MeterProvider::claude, bothAbsent)},
                  true},
             Case{"one window is enough", {meter("Pro", MeterProvider::claude, weekOnly)}, false},
             Case{"a plan without limits", {meter("Team")}, false},
             Case{"the case of the tier matters", {meter("pro")}, false},
             Case{"no tier known", {meter(std::nullopt)}, false},
             Case{"a Codex meter never", {meter("Pro", MeterProvider::codex)}, false},
             Case{"one qualifying meter among others", {meter("Team"), meter("Pro")}, true},
             Case{"no meters", {}, false},
             Case{"no message in the last five hours",
                  {[&] {
                      AccountMeter idle = meter("Max 5×");
                      idle.fiveHourTokens.messageCount = 0;
                      idle.todayTokens.messageCount = 3;
                      return idle;
                  }()},
                  false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsageBridgeOfferRow::shows(false, false, true, true, c.meters), c.shows);
    }
    // Each of the settings alone keeps a qualifying meter from showing the offer.
    const std::vector<AccountMeter> qualifying{meter("Pro")};
    EXPECT_FALSE(UsageBridgeOfferRow::shows(true, false, true, true, qualifying)) << "answered";
    EXPECT_FALSE(UsageBridgeOfferRow::shows(false, true, true, true, qualifying)) << "bridge on";
    EXPECT_FALSE(UsageBridgeOfferRow::shows(false, false, false, true, qualifying)) << "Claude off";
    EXPECT_FALSE(UsageBridgeOfferRow::shows(false, false, true, false, qualifying)) << "meters hidden";
}

} // namespace
} // namespace vidav
