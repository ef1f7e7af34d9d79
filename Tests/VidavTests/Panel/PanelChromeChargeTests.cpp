// The chrome charge adds up the rows on show above the cards.
#include "Vidav/Panel/PanelChromeCharge.h"
#include "Vidav/Panel/UsageBridgeOfferRow.h"

#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidav {
namespace {

const TimePoint now{std::chrono::seconds{1'800'000'000}};

AccountMeter meterFetched(Duration ago, std::string key = "a") {
    AccountMeter meter;
    meter.accountKey = std::move(key);
    meter.fetchedAt = now - ago;
    return meter;
}

std::vector<AccountMeter> freshMeters(int count) {
    std::vector<AccountMeter> meters;
    for (int i = 0; i < count; ++i)
        meters.push_back(meterFetched(std::chrono::seconds{60}, "account" + std::to_string(i)));
    return meters;
}

TEST(PanelChromeChargeTests, AddsTheRowsOnShow) {
    const ArchiveUndoOffer offer{"s1", now};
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
        EXPECT_EQ(PanelChromeCharge::current(37, c.state, c.showUsageStats, now), c.charge);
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
    withLimits.windows = RateWindows{};
    const std::vector<AccountMeter> lacking{withLimits, meterFetched(std::chrono::seconds{1}, "b")};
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

} // namespace
} // namespace vidav
