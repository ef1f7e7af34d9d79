#include "ZovirOrez/SessionFacts/SessionNameStore.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;
using SessionNameStore::Records;

const TimePoint nameStoreT0 = sys_days{2026y / December / 1};

/// Settings kept in memory that count writes.
class CountingDefaults final : public SettingsBackend {
public:
    int writes = 0;
    std::map<std::string, JSONValue> values;

    std::optional<JSONValue> storedValue(const std::string& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<JSONValue>(found->second);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes;
        values[key] = std::move(value);
    }
    void removeValue(const std::string& key) override {
        ++writes;
        values.erase(key);
    }
};

SessionNameRecord named(std::string name, TimePoint at, std::optional<std::string> sessionID = std::nullopt,
                        std::optional<std::string> tabID = std::nullopt) {
    return {std::move(name), std::move(tabID), std::nullopt, at, std::move(sessionID)};
}

TEST(SessionNameStore, StoredFormCountsSecondsFrom2001) {
    const SessionNameRecord record{"api", "tab-1", "Build", sys_days{2001y / January / 2} + milliseconds(500),
                                   "s1"};
    EXPECT_EQ(compactJSON(record.toJSON()),
              R"({"name":"api","tabID":"tab-1","lastLabel":"Build","updatedAt":86400.5,"sessionID":"s1"})");
    EXPECT_EQ(SessionNameRecord::fromJSON(record.toJSON()), record);
    EXPECT_EQ(SessionNameStore::referenceSeconds(sys_days{1970y / January / 1}), -978307200.0);

    // Null is absent, unknown members are ignored.
    EXPECT_EQ(SessionNameRecord::fromJSON(
                  JSONValue::parse(R"({"name":"n","updatedAt":0,"tabID":null,"colour":"red"})")),
              named("n", sys_days{2001y / January / 1}));

    CountingDefaults defaults;
    SessionNameStore::write({{"pane:1", record}}, defaults);
    EXPECT_EQ(SessionNameStore::all(defaults), (Records{{"pane:1", record}}));
    EXPECT_EQ(SessionNameStore::record("pane:1", defaults), record);
    EXPECT_EQ(SessionNameStore::record("pane:2", defaults), std::nullopt);
}

TEST(SessionNameStore, ABadRecordCostsOnlyItself) {
    CountingDefaults defaults;
    EXPECT_TRUE(SessionNameStore::all(defaults).empty());
    for (const JSONValue& bad : {JSONValue(3), JSONValue("not json"), JSONValue("[1]")}) {
        defaults.values[std::string(SessionNameStore::defaultsKey)] = bad;
        EXPECT_TRUE(SessionNameStore::all(defaults).empty()) << bad.dump();
    }
    defaults.values[std::string(SessionNameStore::defaultsKey)] =
        R"({"a":{"name":"kept","updatedAt":1},"b":{"name":"no date"},"c":{"name":7,"updatedAt":1},)"
        R"("d":{"name":"n","updatedAt":"yesterday"},"e":{"name":"n","updatedAt":1e300}})";
    EXPECT_EQ(SessionNameStore::all(defaults),
              (Records{{"a", named("kept", SessionNameStore::fromReferenceSeconds(1))}}));
}

TEST(SessionNameStore, PruneAndClearWriteOnlyWhenSomethingGoes) {
    CountingDefaults defaults;
    const TimePoint now = nameStoreT0 + days(60);
    const Records records{{"exactly30", named("a", now - seconds(2'592'000))},
                          {"older", named("b", now - seconds(2'592'001))},
                          {"future", named("c", now + days(1))}};
    SessionNameStore::write(records, defaults);
    SessionNameStore::prune(now, defaults);
    EXPECT_EQ(defaults.writes, 2);
    Records kept = records;
    kept.erase("older");
    EXPECT_EQ(SessionNameStore::all(defaults), kept);
    SessionNameStore::prune(now, defaults);
    EXPECT_EQ(defaults.writes, 2);

    SessionNameStore::clear("nothing here", defaults);
    EXPECT_EQ(defaults.writes, 2);
    SessionNameStore::clear("future", defaults);
    EXPECT_EQ(defaults.writes, 3);
    EXPECT_EQ(SessionNameStore::all(defaults).size(), 1u);
}

SessionNameClaimant claimant(std::string id, std::string key, TimePoint start, bool active = true) {
    return {std::move(id), std::move(key), active, std::nullopt, start, std::nullopt, false, false};
}

TEST(SessionNameStoreHolders, ARecordsOwnLiveSessionHoldsIt) {
    EXPECT_TRUE(SessionNameStore::holders({}, {}).empty());
    const Records records{{"a|/x", named("first", nameStoreT0, "s1")},
                          {"b|/y", named("second", nameStoreT0, "s1")}};
    // The card moved to another folder: its own record still follows it; the larger key gets no holder.
    const std::vector<SessionNameClaimant> claimants{claimant("s1", "c|/z", nameStoreT0),
                                                     claimant("s2", "b|/y", nameStoreT0 + hours(1))};
    EXPECT_EQ(SessionNameStore::holders(records, claimants),
              (std::map<std::string, std::string>{{"s1", "a|/x"}}));
}

TEST(SessionNameStoreHolders, APaneNameGoesToASessionStartedThereAfterIt) {
    const Records records{{"pane:P", named("api", nameStoreT0, "gone")}};
    EXPECT_EQ(SessionNameStore::holders(records, {claimant("new", "pane:P", nameStoreT0 + seconds(1))}),
              (std::map<std::string, std::string>{{"new", "pane:P"}}));
    EXPECT_TRUE(SessionNameStore::holders(records, {claimant("old", "pane:P", nameStoreT0)}).empty());
    // A record without a session id has no time gate.
    EXPECT_EQ(SessionNameStore::holders({{"pane:P", named("api", nameStoreT0)}},
                                        {claimant("old", "pane:P", nameStoreT0 - hours(1))})
                  .size(),
              1u);
}

TEST(SessionNameStoreHolders, AFolderNameWithATabStaysInThatTab) {
    const Records records{{"claude|/p", named("api", nameStoreT0, std::nullopt, "tab-1")}};
    SessionNameClaimant elsewhere = claimant("s1", "claude|/p", nameStoreT0);
    elsewhere.tabID = "tab-2";
    SessionNameClaimant noTab = claimant("s2", "claude|/p", nameStoreT0);
    EXPECT_TRUE(SessionNameStore::holders(records, {elsewhere, noTab}).empty());
    SessionNameClaimant same = claimant("s3", "claude|/p", nameStoreT0 - hours(5));
    same.tabID = "tab-1";
    EXPECT_EQ(SessionNameStore::holders(records, {elsewhere, same}),
              (std::map<std::string, std::string>{{"s3", "claude|/p"}}));

    // An app card under its own key takes its name however old it is.
    SessionNameClaimant app = claimant("chat-1", "chat-1", nameStoreT0 - days(9));
    app.keyIsTheCard = true;
    EXPECT_EQ(SessionNameStore::holders({{"chat-1", named("notes", nameStoreT0, "older-id", "tab-9")}}, {app})
                  .size(),
              1u);
}

TEST(SessionNameStoreHolders, RankingAmongCandidates) {
    const Records records{{"pane:P", named("api", nameStoreT0)}};
    SessionNameClaimant quietLate = claimant("q", "pane:P", nameStoreT0 + hours(2));
    quietLate.isQuiet = true;
    SessionNameClaimant loudEarly = claimant("l", "pane:P", nameStoreT0 + hours(1));
    EXPECT_EQ(SessionNameStore::holders(records, {quietLate, loudEarly}).begin()->first, "l");
    // Sitting in the pane itself outranks a later start.
    SessionNameClaimant inPane = claimant("p", "pane:P", nameStoreT0);
    inPane.paneID = "P";
    EXPECT_EQ(SessionNameStore::holders(records, {loudEarly, inPane}).begin()->first, "p");
    // Among equals the later start wins, then the smaller id.
    EXPECT_EQ(SessionNameStore::holders(records, {claimant("b", "pane:P", nameStoreT0),
                                                  claimant("c", "pane:P", nameStoreT0 + hours(1))})
                  .begin()
                  ->first,
              "c");
    EXPECT_EQ(SessionNameStore::holders(
                  records, {claimant("b", "pane:P", nameStoreT0), claimant("a", "pane:P", nameStoreT0)})
                  .begin()
                  ->first,
              "a");
}

TEST(SessionNameStoreHolders, AnInactiveOwnSessionYieldsOnlyToALoudCandidate) {
    const Records records{{"claude|/p", named("api", nameStoreT0, "own")}};
    const SessionNameClaimant own = claimant("own", "elsewhere", nameStoreT0 - hours(1), false);
    SessionNameClaimant quiet = claimant("q", "claude|/p", nameStoreT0 + hours(1));
    quiet.isQuiet = true;
    EXPECT_EQ(SessionNameStore::holders(records, {own, quiet}),
              (std::map<std::string, std::string>{{"own", "claude|/p"}}));
    const SessionNameClaimant loud = claimant("l", "claude|/p", nameStoreT0 + hours(1));
    EXPECT_EQ(SessionNameStore::holders(records, {own, quiet, loud}),
              (std::map<std::string, std::string>{{"l", "claude|/p"}}));
}

TEST(SessionNameStoreMigration, AppCardNamesMoveToTheirCardKeys) {
    EXPECT_TRUE(SessionNameStore::migrated({}, {}, {}).empty());
    const SessionNameStore::AppCardMove move{"chat-1", "claudechat|/p", {"chat-1", "s1"}, nameStoreT0};

    // The seat's record and a "session:" record of the card move; the newer one wins the card key.
    Records records{{"claudechat|/p", named("seat", nameStoreT0 + hours(1), "s1")},
                    {"session:s1", named("exact", nameStoreT0 + hours(2), "s1")},
                    {"session:other", named("else", nameStoreT0, "other")}};
    EXPECT_EQ(SessionNameStore::migrated(records, {move}, {}),
              (Records{{"chat-1", named("exact", nameStoreT0 + hours(2), "s1")},
                       {"session:other", named("else", nameStoreT0, "other")}}));

    // A source older than the record already under the card key is discarded, not left behind.
    records = {{"chat-1", named("mine", nameStoreT0 + hours(3))},
               {"claudechat|/p", named("seat", nameStoreT0 + hours(1), "s1")}};
    EXPECT_EQ(SessionNameStore::migrated(records, {move}, {}),
              (Records{{"chat-1", named("mine", nameStoreT0 + hours(3))}}));

    // An anonymous seat name written after the card started is stale, unless a terminal card sits there.
    records = {{"claudechat|/p", named("anon", nameStoreT0)}};
    EXPECT_TRUE(SessionNameStore::migrated(records, {move}, {}).empty());
    EXPECT_EQ(SessionNameStore::migrated(records, {move}, {"claudechat|/p"}), records);
    records = {{"claudechat|/p", named("anon", nameStoreT0 - seconds(1))}};
    EXPECT_EQ(SessionNameStore::migrated(records, {move}, {}), records);
    const SessionNameStore::AppCardMove paneSeat{"chat-1", "pane:P", {"chat-1"}, nameStoreT0};
    records = {{"pane:P", named("anon", nameStoreT0)}};
    EXPECT_EQ(SessionNameStore::migrated(records, {paneSeat}, {}), records);
}

} // namespace
} // namespace vidav
