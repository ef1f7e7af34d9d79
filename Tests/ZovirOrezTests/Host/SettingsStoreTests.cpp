#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

class SettingsStoreTests : public ::testing::Test {
protected:
    void TearDown() override { SettingsStore::setDefaultsOverride(nullptr); }
};

TEST_F(SettingsStoreTests, DefaultsIsTheOverrideWhileOneIsSet) {
    SettingsBackend& standard = SettingsStore::shipped();
    EXPECT_EQ(&SettingsStore::defaults(), &standard);
    EXPECT_EQ(SettingsStore::defaultsOverride(), nullptr);

    auto replacement = std::make_shared<InMemorySettingsBackend>();
    SettingsStore::setDefaultsOverride(replacement);
    EXPECT_EQ(&SettingsStore::defaults(), replacement.get());
    EXPECT_EQ(&SettingsStore::shipped(), &standard);
    EXPECT_EQ(SettingsStore::defaultsOverride(), replacement);

    SettingsStore::defaults().setValue("k", "override");
    EXPECT_EQ(replacement->string("k"), "override");
    EXPECT_EQ(standard.value("k"), std::nullopt);

    SettingsStore::setDefaultsOverride(nullptr);
    EXPECT_EQ(&SettingsStore::defaults(), &standard);
}

TEST_F(SettingsStoreTests, AReplacedStoreOutlivesTheReferencesHandedOut) {
    SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    SettingsBackend& handedOut = SettingsStore::defaults();
    SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    handedOut.setValue("still", true); // AddressSanitizer would catch a freed store here
    EXPECT_EQ(handedOut.boolean("still"), true);
}

TEST_F(SettingsStoreTests, TypedReadsGiveNothingForAnotherType) {
    InMemorySettingsBackend store;
    store.setValue("text", "on");
    store.setValue("flag", true);
    store.setValue("count", 3);
    store.setValue("ratio", 2.75);
    store.setValue("negative", -2.75);
    store.setValue("huge", 1e300);
    store.setValue("big", 18446744073709551615ull);

    EXPECT_EQ(store.string("text"), "on");
    EXPECT_EQ(store.string("flag"), std::nullopt);
    EXPECT_EQ(store.boolean("flag"), true);
    EXPECT_EQ(store.boolean("count"), std::nullopt);
    EXPECT_EQ(store.number("count"), 3.0);
    EXPECT_EQ(store.number("text"), std::nullopt);
    EXPECT_EQ(store.integer("count"), 3);
    EXPECT_EQ(store.integer("ratio"), 2);
    EXPECT_EQ(store.integer("negative"), -2);
    EXPECT_EQ(store.integer("huge"), std::nullopt);
    EXPECT_EQ(store.integer("big"), std::nullopt);
    EXPECT_EQ(store.integer("flag"), std::nullopt);
    EXPECT_EQ(store.integer("missing"), std::nullopt);

    store.removeValue("text");
    EXPECT_EQ(store.value("text"), std::nullopt);
}

TEST(SettingsKeyObserverTests, HearWritesAndRemovalsOfTheirKeyOnly) {
    InMemorySettingsBackend store;
    int heard = 0;
    const auto id = store.observeKey("hideWhenNoSession", [&] { ++heard; });
    store.setValue("hideWhenNoSession", true);
    store.setValue("hideWhenNoSession", true);
    store.setValue("other", 1);
    EXPECT_EQ(heard, 2);
    store.removeValue("hideWhenNoSession");
    store.removeValue("hideWhenNoSession"); // nothing was there
    EXPECT_EQ(heard, 3);
    // An observer may read the store it is told about.
    store.observeKey("other", [&] { heard += store.integer("other").value_or(0) == 2 ? 10 : 0; });
    store.setValue("other", 2);
    EXPECT_EQ(heard, 13);
    store.removeKeyObserver(id);
    store.setValue("hideWhenNoSession", false);
    EXPECT_EQ(heard, 13);
}

TEST(SettingsKeyObserverTests, APrefixObserverHearsEveryKeyOfItsFamilyByName) {
    InMemorySettingsBackend store;
    std::vector<std::string> heard;
    const auto id = store.observeKeyPrefix("cli_enabled_", [&](const std::string& key) {
        heard.push_back(key + "=" + (store.value(key) ? store.value(key)->dump() : "none"));
    });
    int whole = 0;
    store.observeKey("cli_enabled_claude", [&] { ++whole; });
    store.setValue("cli_enabled_claude", false);
    store.setValue("cli_enabled_my-own-agent", true);
    store.setValue("cli_hooks_enabled_claude", false);
    store.setValue("cli_enabled", true); // the bare prefix is no member
    store.removeValue("cli_enabled_claude");
    EXPECT_EQ(heard, (std::vector<std::string>{"cli_enabled_claude=false", "cli_enabled_my-own-agent=true",
                                               "cli_enabled_claude=none"}));
    EXPECT_EQ(whole, 2) << "a whole-key observer of a member hears it as before";
    store.removeKeyObserver(id);
    store.setValue("cli_enabled_claude", true);
    EXPECT_EQ(heard.size(), 3u);
}

} // namespace
} // namespace vidav
