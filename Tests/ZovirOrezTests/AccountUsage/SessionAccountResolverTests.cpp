#include "ZovirOrez/AccountUsage/SessionAccountResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const TimePoint resolverStart{std::chrono::seconds{1'800'000'000}};
const AccountIdentity adaIdentity{
    .email = "ada@example.com", .accountUuid = "u-ada", .tierRaw = std::nullopt};
const AccountIdentity bobIdentity{
    .email = "bob@example.com", .accountUuid = "u-bob", .tierRaw = std::nullopt};

SessionAccountObservation seenAs(const AccountIdentity& who, const std::string& store, TimePoint at,
                                 std::optional<std::string> email = std::nullopt) {
    return {
        .accountUuid = who.accountUuid, .store = store, .observedAt = at, .email = email ? email : who.email};
}

TEST(SessionAccountResolver, IdentityFilePathOfAStore) {
    // The home in decomposed form ("e" + U+0301) comes out composed.
    const std::string home = "/home/Rene\xcc\x81";
    const std::string composedHome = "/home/Ren\xc3\xa9";
    struct Case {
        std::string store;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"", composedHome + "/.claude.json"},
        {"  \n\t", composedHome + "/.claude.json"},
        {"~/c/", composedHome + "/c/.claude.json"},
        {"~/c", composedHome + "/c/.claude.json"},
        {" /work/c// ", "/work/c/.claude.json"},
        {"~", composedHome + "/.claude.json"},
        // The default folder named outright keeps its own file; the folder reader of the meters looks at the
        // home's file first for it, which is its own rule.
        {home + "/.claude", composedHome + "/.claude/.claude.json"},
        {"relative/c", std::nullopt},
        {"/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionAccountResolver::identityFilePath(c.store, home), c.path) << "store " << c.store;
}

TEST(SessionAccountResolver, ReadsTheStoresFileOnceAndTellsWhatItHolds) {
    std::vector<std::string> asked;
    const auto reading = [&](std::optional<std::string> bytes) {
        return [&asked, bytes](const std::string& path) {
            asked.push_back(path);
            return bytes;
        };
    };
    EXPECT_EQ(SessionAccountResolver::read(
                  "/s", "/h",
                  reading(R"({"oauthAccount":{"emailAddress":"ada@example.com","accountUuid":"u-ada"}})")),
              SessionAccountRead(adaIdentity));
    EXPECT_EQ(asked, std::vector<std::string>{"/s/.claude.json"});
    EXPECT_EQ(SessionAccountResolver::read("/s", "/h", reading(R"({"oauthAccount":null})")),
              SessionAccountRead(AccountUsageParser::LoggedOut{}));
    EXPECT_EQ(SessionAccountResolver::read("/s", "/h", reading("{not json")),
              SessionAccountRead(AccountUsageParser::Corrupt{}));
    EXPECT_EQ(SessionAccountResolver::read("/s", "/h", reading(std::nullopt)),
              SessionAccountRead(IdentityFileAbsent{}));
    asked.clear();
    EXPECT_EQ(SessionAccountResolver::read("rel", "/h", reading("{}")),
              SessionAccountRead(IdentityFileAbsent{}));
    EXPECT_TRUE(asked.empty()) << "a store without a path reads nothing";
    EXPECT_EQ(SessionAccountResolver::parse(std::nullopt), SessionAccountRead(IdentityFileAbsent{}));
}

TEST(SessionAccountResolver, ApplyingAReadToASessionsObservations) {
    using Obs = std::optional<SessionAccountObservation>;
    struct Case {
        const char* name;
        SessionAccountRead read;
        Obs first;
        Obs latest;
        bool signedOut;
        Obs expectedFirst;
        Obs expectedLatest;
        bool expectedSignedOut;
    };
    const TimePoint resolverLater = resolverStart + 60s;
    const Case cases[] = {
        {"a first identity sets both", adaIdentity, std::nullopt, std::nullopt, true,
         seenAs(adaIdentity, "/s", resolverLater), seenAs(adaIdentity, "/s", resolverLater), false},
        {"a second account in the same store keeps the first, replaces the latest", bobIdentity,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart), false,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(bobIdentity, "/s", resolverLater), false},
        {"the same account with a new address updates the latest's address, keeps its date",
         AccountIdentity{.email = "ada@new.org", .accountUuid = "u-ada", .tierRaw = std::nullopt},
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart), false,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart, "ada@new.org"),
         false},
        {"a restored first without its address takes it back", adaIdentity,
         SessionAccountObservation{.accountUuid = "u-ada", .store = "/s", .observedAt = resolverStart},
         SessionAccountObservation{.accountUuid = "u-ada", .store = "/s", .observedAt = resolverStart}, false,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart), false},
        {"another store replaces both", bobIdentity, seenAs(adaIdentity, "/old", resolverStart),
         seenAs(adaIdentity, "/old", resolverStart), false, seenAs(bobIdentity, "/s", resolverLater),
         seenAs(bobIdentity, "/s", resolverLater), false},
        {"store texts compare exactly", adaIdentity, seenAs(adaIdentity, "/s/", resolverStart),
         seenAs(adaIdentity, "/s/", resolverStart), false, seenAs(adaIdentity, "/s", resolverLater),
         seenAs(adaIdentity, "/s", resolverLater), false},
        {"signed out keeps both", AccountUsageParser::LoggedOut{}, seenAs(adaIdentity, "/s", resolverStart),
         seenAs(adaIdentity, "/s", resolverStart), false, seenAs(adaIdentity, "/s", resolverStart),
         seenAs(adaIdentity, "/s", resolverStart), true},
        {"corrupt changes nothing, even signed out", AccountUsageParser::Corrupt{},
         seenAs(adaIdentity, "/s", resolverStart), seenAs(bobIdentity, "/s", resolverStart), true,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(bobIdentity, "/s", resolverStart), true},
        {"absent changes nothing, even signed out", IdentityFileAbsent{}, std::nullopt, std::nullopt, true,
         std::nullopt, std::nullopt, true},
        {"absent keeps what was seen", IdentityFileAbsent{}, seenAs(adaIdentity, "/s", resolverStart),
         seenAs(adaIdentity, "/s", resolverStart), false, seenAs(adaIdentity, "/s", resolverStart),
         seenAs(adaIdentity, "/s", resolverStart), false},
        {"an identity after signing out clears the flag", adaIdentity,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart), true,
         seenAs(adaIdentity, "/s", resolverStart), seenAs(adaIdentity, "/s", resolverStart), false},
    };
    for (const Case& c : cases) {
        Obs first = c.first;
        Obs latest = c.latest;
        bool signedOut = c.signedOut;
        SessionAccountResolver::apply(c.read, "/s", resolverLater, first, latest, signedOut);
        EXPECT_EQ(first, c.expectedFirst) << c.name;
        EXPECT_EQ(latest, c.expectedLatest) << c.name;
        EXPECT_EQ(signedOut, c.expectedSignedOut) << c.name;
    }
}

} // namespace
} // namespace vidav
