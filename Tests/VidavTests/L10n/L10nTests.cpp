#include "Vidav/L10n/L10n.h"

#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

class L10nTests : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setDefaultsOverride(store); }
    void TearDown() override { SettingsStore::setDefaultsOverride(nullptr); }

    // An object that follows `preferred`, which the test may change at any time.
    L10n makeL10n(L10n::Tables tables = L10nTables::table) {
        return L10n([this] { return preferred; }, std::move(tables));
    }

    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
    std::vector<std::string> preferred;
};

TEST_F(L10nTests, SystemLanguageMatchesTheTagsLeadingCharacters) {
    const std::map<std::string, std::string> cases = {
        {"zh-Hant-TW", "zh-Hant"}, {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"},
        {"zh-MO", "zh-Hant"},      {"zh-Hans-CN", "zh"}, {"zh", "zh"},
        {"zh-CN", "zh"},           {"de-CH", "de"},      {"de", "de"},
        {"ja-JP", "ja"},           {"ko-KR", "ko"},      {"tr-TR", "tr"},
        {"es-419", "es"},          {"fr-CA", "fr"},      {"pt-BR", "en"},
        {"en-GB", "en"},           {"DE", "en"},         {"", "en"},
        {"zh-hant", "zh"}, // case-sensitive, as written
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(L10n::systemLanguage(tag), code) << tag;
}

TEST_F(L10nTests, PreferredLanguagesComeFromLanguageThenTheMessagesLocaleAsTags) {
    const struct {
        EnvironmentVariables environment;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"LANG", "zh_TW.UTF-8"}}, {"zh-TW"}},
        {{{"LANG", "de_CH.UTF-8@euro"}}, {"de-CH"}},
        {{{"LANGUAGE", "fr_CA:ja"}, {"LANG", "en_US.UTF-8"}}, {"fr-CA", "ja", "en-US"}},
        {{{"LC_ALL", "ko_KR.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"ko-KR"}},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"ja-JP"}},
        {{{"LC_ALL", ""}, {"LANG", "tr_TR"}}, {"tr-TR"}},
        {{{"LANGUAGE", "::"}, {"LANG", "C.UTF-8"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L10n::preferredLanguages(c.environment), c.expected);
    // A POSIX Taiwan locale must not fall to Simplified Chinese.
    EXPECT_EQ(L10n::systemLanguage(L10n::preferredLanguages({{"LANG", "zh_TW.UTF-8"}}).front()), "zh-Hant");
}

TEST_F(L10nTests, SystemChoiceFollowsTheFirstPreferredLanguageAtEveryLookup) {
    L10n l10n = makeL10n();
    EXPECT_EQ(l10n.language(), "system");
    EXPECT_EQ(l10n.effectiveLanguage(), "en"); // no preferred language at all
    EXPECT_EQ(l10n["chip_done"], "Done");

    preferred = {"zh-Hant-TW", "de"};
    EXPECT_EQ(l10n.effectiveLanguage(), "zh-Hant");
    EXPECT_EQ(l10n["chip_done"], L10nTables::table("zh-Hant")->at("chip_done"));

    preferred = {"de-CH"};
    EXPECT_EQ(l10n["chip_done"], "Erledigt");

    preferred = {"pt-BR", "de"}; // only the first counts
    EXPECT_EQ(l10n.effectiveLanguage(), "en");
    EXPECT_EQ(l10n["chip_done"], "Done");
}

TEST_F(L10nTests, AChosenLanguageWinsIsStoredAndTellsObserversToRedraw) {
    preferred = {"ja-JP"};
    L10n l10n = makeL10n();
    int redraws = 0;
    std::string languageSeenByObserver;
    const auto id = l10n.addObserver([&] {
        ++redraws;
        languageSeenByObserver = l10n.language();
    });

    l10n.setLanguage("fr");
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(languageSeenByObserver, "fr");
    EXPECT_EQ(store->string("appLanguage"), "fr");
    EXPECT_EQ(l10n["chip_done"], "Terminées");
    EXPECT_EQ(makeL10n().language(), "fr"); // the next run starts with it

    l10n.removeObserver(id);
    l10n.setLanguage("system");
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(store->string("appLanguage"), "system");
    EXPECT_EQ(l10n["chip_done"], L10nTables::table("ja")->at("chip_done"));
}

TEST_F(L10nTests, UnknownLanguagesAndKeysFallBackToEnglishThenTheKey) {
    store->setValue("appLanguage", "pt");
    L10n l10n = makeL10n();
    EXPECT_EQ(l10n.language(), "pt");
    EXPECT_EQ(l10n["chip_done"], "Done");
    EXPECT_EQ(l10n["no_such_key"], "no_such_key");
    EXPECT_EQ(l10n.format("no_such_key", {"a"}), "no_such_key");
}

TEST_F(L10nTests, AMissingOrBrokenTranslationGivesWayToEnglish) {
    const L10nTables::Table english = {
        {"count", "%@ sessions"}, {"pair", "%1$@ then %2$@"}, {"only_en", "English"}};
    const L10nTables::Table german = {
        {"count", "%@ Sitzungen %@"}, // asks for an argument it will not get
        {"pair", "%2$@ dann %1$@"},
    };
    const L10nTables::Table broken = {{"count", "%s Sitzungen"}, {"pair", "%1$"}};
    store->setValue("appLanguage", "de");
    L10n l10n = makeL10n([&](std::string_view code) -> const L10nTables::Table* {
        if (code == "en")
            return &english;
        if (code == "de")
            return &german;
        if (code == "fr")
            return &broken;
        return nullptr;
    });
    EXPECT_EQ(l10n["only_en"], "English");
    EXPECT_EQ(l10n.format("pair", {"a", "b"}), "b dann a");
    EXPECT_EQ(l10n.format("count", {"2"}), "2 sessions");
    l10n.setLanguage("fr");
    EXPECT_EQ(l10n.format("count", {"2"}), "2 sessions");
    EXPECT_EQ(l10n.format("pair", {"a", "b"}), "a then b");
    // When English itself does not fit the arguments, the key is shown rather than a half-filled text.
    EXPECT_EQ(l10n.format("pair", {"a"}), "pair");
}

} // namespace
} // namespace vidav
