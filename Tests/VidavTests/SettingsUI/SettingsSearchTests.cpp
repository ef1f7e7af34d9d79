// The sidebar's search over the shipped language tables, with the agents and the account meters injected.
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsSearch.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using enum SettingsPage;

class SettingsSearchTest : public ::testing::Test {
protected:
    SettingsSearchTest() { SettingsStore::setDefaultsOverride(settings); }
    ~SettingsSearchTest() override { SettingsStore::setDefaultsOverride(nullptr); }

    std::set<SettingsPage> find(std::string_view query) {
        return SettingsSearch::pages(
            query, [this](std::string_view key) { return l10n[key]; },
            [this](SettingsPage page) { return SettingsSearch::searchableRowKeys(page, controller); },
            [this] { return agentNames; });
    }

    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SettingsWindowController controller;
    std::vector<std::string> agentNames{"Claude Code", "Codex", "Gemini CLI"};
};

TEST_F(SettingsSearchTest, QueriesFindThePagesHoldingTheirText) {
    const std::set<SettingsPage> every(SettingsPages::allCases().begin(), SettingsPages::allCases().end());
    struct Case {
        std::string query;
        std::set<SettingsPage> pages;
    };
    const Case cases[] = {
        {"", every},
        {" \n\t ", every},
        {" sound ", {sound, virare}},
        {"SHORTCUT", {shortcuts}},
        {"webhook", {agents}},
        {"Gemini", {agents}},
        {"Watch Claude Chat", {virare, claudechat}},
        {"no page has this text", {}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(find(each.query), each.pages) << '"' << each.query << '"';
}

TEST_F(SettingsSearchTest, InFrenchAnUnaccentedQueryFindsTheAccentedTitle) {
    EXPECT_FALSE(find("Réglages").contains(general));
    l10n.setLanguage("fr");
    ASSERT_EQ(l10n["general"], "Général");
    EXPECT_TRUE(find("general").contains(general));
    EXPECT_TRUE(find("GÉNÉRAL").contains(general));
    EXPECT_FALSE(find("Shortcuts").contains(shortcuts)) << "the English title no longer counts";
    EXPECT_TRUE(find("Gemini").contains(agents)) << "agent names count in every language";
}

TEST_F(SettingsSearchTest, AUserDefinedAgentFindsAgentsUntilItIsRemoved) {
    agentNames.push_back("Quetzal Coder");
    EXPECT_EQ(find("quetzal"), std::set<SettingsPage>{agents});
    agentNames.pop_back();
    EXPECT_TRUE(find("quetzal").empty());
}

TEST_F(SettingsSearchTest, TheCodexUsageRowCountsOnlyWhileACodexMeterIsPublished) {
    std::vector<AccountMeter> meters;
    controller.setAccountMeters([&meters] { return meters; });
    const auto usageKeys = [&] { return SettingsSearch::searchableRowKeys(usage, controller); };
    const auto hasCodexRow = [&] {
        const auto keys = usageKeys();
        return std::find(keys.begin(), keys.end(), "usage_group_codex") != keys.end();
    };

    meters.push_back(AccountMeter{.accountKey = "codex", .provider = MeterProvider::codex});
    EXPECT_FALSE(hasCodexRow()) << "without application state it never counts";
    EXPECT_FALSE(SettingsSearch::appPublishedCodexMeter(controller));

    // Any address stands for the state: the search only asks whether one is held.
    alignas(8) static char state[8];
    controller.setAppState(reinterpret_cast<AppState*>(state));
    EXPECT_TRUE(hasCodexRow());
    EXPECT_TRUE(find("Codex").contains(usage));
    meters = {AccountMeter{.accountKey = "claude", .provider = MeterProvider::claude}};
    EXPECT_FALSE(hasCodexRow());
    EXPECT_FALSE(find("Codex").contains(usage));
    EXPECT_TRUE(find("Codex").contains(agents));
    meters.clear();
    EXPECT_FALSE(hasCodexRow());
}

TEST_F(SettingsSearchTest, TheAboutPagesConditionalRowsAreNotShownWithoutLinks) {
    for (const auto& key :
         {"about_support", "about_website", "about_creator", "about_creator_name", "about_whats_new"})
        EXPECT_EQ(SettingsSearch::isRendered(key, controller), false) << key;
    EXPECT_EQ(SettingsSearch::isRendered("about_quit", controller), std::nullopt);
    EXPECT_TRUE(find("Email Support").empty());
}

TEST_F(SettingsSearchTest, EveryTitleAndRowHasATextInEveryTable) {
    for (const std::string language : {"en", "zh", "zh-Hant", "de", "ja", "ko", "tr", "es", "fr"}) {
        l10n.setLanguage(language);
        for (const SettingsPage page : SettingsPages::allCases())
            EXPECT_NE(l10n[SettingsPages::titleKey(page)], SettingsPages::titleKey(page)) << language;
        for (const auto* table : {&SettingsSearch::rowKeys(), &SettingsSearch::conditionalRowKeys()})
            for (const auto& [page, keys] : *table)
                for (const auto& key : keys)
                    EXPECT_NE(l10n[key], key) << language;
    }
}

TEST(SettingsSearchFoldingTest, FoldsCaseAndDropsMarksWithoutALocale) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"Général", "general"},
        {"ÉCRAN", "ecran"},
        {"Straße", "strasse"},
        {"İstanbul", "istanbul"},
        {"Ärger", "arger"},
        {"音量", "音量"},
        {"", ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SettingsSearch::folded(each.text), each.folded) << each.text;
}

} // namespace
} // namespace vidav
