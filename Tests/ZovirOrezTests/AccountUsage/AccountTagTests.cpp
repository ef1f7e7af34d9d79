#include "ZovirOrez/AccountUsage/AccountTag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

SessionAccountObservation tagObservation(const std::string& account, const std::string& store,
                                         std::optional<std::string> email) {
    return {.accountUuid = account, .store = store, .observedAt = {}, .email = std::move(email)};
}

TEST(AccountTag, ShownOnlyWhileTheAccountIsUnambiguous) {
    const auto ada = tagObservation("u-ada", "/s", "Ada@Example.com");
    using Obs = std::optional<SessionAccountObservation>;
    struct Case {
        const char* name;
        Obs first;
        Obs latest;
        bool signedOut;
        std::optional<std::string> hint;
        std::optional<std::string> store;
        bool shown;
    };
    const Case cases[] = {
        {"both seen, nothing against", ada, ada, false, std::nullopt, "/s", true},
        {"no store to check", ada, ada, false, std::nullopt, std::nullopt, true},
        {"herdr names the same address", ada, ada, false, "ada@example.com", "/s", true},
        {"no first", std::nullopt, ada, false, std::nullopt, "/s", false},
        {"no latest", ada, std::nullopt, false, std::nullopt, "/s", false},
        {"signed out", ada, ada, true, std::nullopt, "/s", false},
        {"the account changed", tagObservation("u-bob", "/s", "bob@example.com"), ada, false, std::nullopt,
         "/s", false},
        {"seen in another store", ada, ada, false, std::nullopt, "/other", false},
        {"no address", ada, tagObservation("u-ada", "/s", std::nullopt), false, std::nullopt, "/s", false},
        {"an empty address", ada, tagObservation("u-ada", "/s", ""), false, std::nullopt, "/s", false},
        {"herdr names another address", ada, ada, false, "bob@example.com", "/s", false},
        {"herdr's hint is compared as it stands", ada, ada, false, "Ada@Example.com", "/s", false},
    };
    for (const Case& c : cases) {
        const auto shown = AccountTag::shownAccount(c.first, c.latest, c.signedOut, c.hint, c.store);
        EXPECT_EQ(shown.has_value(), c.shown) << c.name;
        if (shown && c.shown) {
            EXPECT_EQ(*shown, (AccountTagIdentity{"Ada@Example.com", "u-ada"})) << c.name;
        }
    }
    // A padded upper-case herdr label, once made a hint, matches.
    EXPECT_TRUE(
        AccountTag::shownAccount(ada, ada, false, AccountTag::herdrHint("  ADA@example.COM \n"), "/s"));
}

TEST(AccountTag, HerdrHint) {
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> hint;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"  Dev@Example.COM\n", "dev@example.com"},
        {"a@b@c", "a@b@c"},
        {"a@@b", "a@@b"},
        {"no-at-sign", std::nullopt},
        {"@example.com", std::nullopt},
        {"dev@", std::nullopt},
        {"@", std::nullopt},
        {"dev @example.com", std::nullopt},
        {"dev@example.com 5h 40%", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountTag::herdrHint(c.label), c.hint) << c.label.value_or("(none)");
}

TEST(AccountTag, WordsTellSameNamedAccountsApart) {
    struct Case {
        std::string email;
        std::vector<std::string> among;
        AccountTagWords words;
        std::string line;
    };
    const Case cases[] = {
        {"jo@acme.com", {"jo@example.org", "jo@acme.com"}, {"jo", "acme"}, "jo \u00b7 acme"},
        {"jo@acme.com", {}, {"jo", std::nullopt}, "jo"},
        {" Jo@Acme.com ", {"JO@acme.COM", "jo@acme.com"}, {"jo", std::nullopt}, "jo"},
        {"jo@acme.com", {"ann@example.org"}, {"jo", std::nullopt}, "jo"},
        {"jo@mail.acme.co.uk", {"jo@example.org"}, {"jo", "mail.acme.co"}, "jo \u00b7 mail.acme.co"},
        {"jo@localhost", {"jo@example.org"}, {"jo", "localhost"}, "jo \u00b7 localhost"},
        {"jo", {"jo@example.org"}, {"jo", std::nullopt}, "jo"},
    };
    for (const Case& c : cases) {
        const AccountTagWords words = AccountTag::words(c.email, c.among);
        EXPECT_EQ(words, c.words) << c.email;
        EXPECT_EQ(words.line(), c.line) << c.email;
    }
    EXPECT_EQ((AccountTagWords{"jo", ""}).line(), "jo") << "an empty domain is no domain";
}

TEST(AccountTag, LocalPartAndDomainStem) {
    EXPECT_EQ(AccountTag::localPart("jo@acme.com"), "jo");
    EXPECT_EQ(AccountTag::localPart("a@b@c"), "a");
    EXPECT_EQ(AccountTag::localPart("plain"), "plain");
    struct Case {
        std::string address;
        std::optional<std::string> stem;
    };
    const Case cases[] = {
        {"jo@acme.com", "acme"},         {"jo@a.b.c.d", "a.b.c"},   {"jo@localhost", "localhost"},
        {"jo@.localhost", ".localhost"}, {"jo@acme..com.", "acme"}, {"jo@", std::nullopt},
        {"plain", std::nullopt},         {"a@b@c.org", "b@c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountTag::domainStem(c.address), c.stem) << c.address;
}

TEST(AccountTag, Slot) {
    struct Case {
        bool enabled;
        bool hasAccount;
        bool wellOpen;
        bool atLimit;
        AccountTagSlot slot;
    };
    const Case cases[] = {
        {true, true, false, false, AccountTagSlot::none},
        {true, true, true, false, AccountTagSlot::besideWell},
        {true, true, false, true, AccountTagSlot::underCreature},
        {true, true, true, true, AccountTagSlot::underCreature},
        {false, true, true, true, AccountTagSlot::none},
        {true, false, true, true, AccountTagSlot::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountTag::slot(c.enabled, c.hasAccount, c.wellOpen, c.atLimit), c.slot)
            << c.enabled << c.hasAccount << c.wellOpen << c.atLimit;
}

} // namespace
} // namespace vidav
