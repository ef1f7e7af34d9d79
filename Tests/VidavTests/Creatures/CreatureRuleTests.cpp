// A creature rule's stored JSON form, as the cast writes it and reads it back, and its book unit.
#include "Vidav/Creatures/CreatureRule.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;

constexpr TimePoint referenceDate = sys_days{2001y / January / 1};

JSONValue parsed(const char* text) {
    const auto json = parseJSON(text);
    EXPECT_TRUE(json) << text;
    return json.value_or(JSONValue());
}

std::set<std::string> keysOf(const JSONValue& object) {
    std::set<std::string> keys;
    for (auto entry = object.begin(); entry != object.end(); ++entry)
        keys.insert(entry.key());
    return keys;
}

TEST(CreatureRuleJSON, ARuleWithoutSpeciesOrPoolWritesFourKeysAndEveryRuleReadsBackEqual) {
    const CreatureRule bare{
        CreatureRuleScope::cli, "codex",      CreatureRuleAssignment::hash,
        std::nullopt,           std::nullopt, referenceDate + seconds(850'000'000) + milliseconds(250)};
    EXPECT_EQ(keysOf(bare.toJSON()), (std::set<std::string>{"scope", "target", "assignment", "updatedAt"}));
    EXPECT_EQ(bare.toJSON()["updatedAt"].get<double>(), 850'000'000.25);

    const std::vector<CreatureRule> rules{
        bare,
        {CreatureRuleScope::session, "s1", CreatureRuleAssignment::fixed, "pindle", std::nullopt, {}},
        {CreatureRuleScope::pane, "%7", CreatureRuleAssignment::rotate, std::nullopt, "menagerie",
         referenceDate - hours(24)},
        {CreatureRuleScope::project, "/work/ünïcode app", CreatureRuleAssignment::rotate, std::nullopt,
         "rodar-classic", referenceDate + seconds(1)},
    };
    for (const CreatureRule& rule : rules) {
        SCOPED_TRACE(rule.target);
        // Through the text, as the settings file keeps it.
        const auto decoded = CreatureRule::fromJSON(parsed(compactJSON(rule.toJSON()).c_str()));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, rule);
    }
    CreatureRule later = bare;
    later.updatedAt += nanoseconds(1);
    EXPECT_NE(later, bare) << "rules differing only in their time are not equal";
}

TEST(CreatureRuleJSON, AStampedRuleAndNameRecordReadBackEqualToTheNanosecond) {
    const TimePoint times[] = {
        referenceDate + seconds(1'000'000'000) + milliseconds(125),
        system_clock::now(),
        referenceDate + seconds(3'200'000'000) + nanoseconds(999'999'999),
        referenceDate - seconds(978'307'200) + nanoseconds(1),
    };
    for (const TimePoint time : times) {
        SCOPED_TRACE(time.time_since_epoch().count());
        const TimePoint stamp = SessionNameStore::storedTime(time);
        EXPECT_LE(abs(stamp - time), microseconds(500));
        const CreatureRule rule{
            CreatureRuleScope::pane, "%1", CreatureRuleAssignment::hash, std::nullopt, std::nullopt, stamp};
        EXPECT_EQ(CreatureRule::fromJSON(rule.toJSON()).value(), rule);
        const SessionNameRecord record{.name = "api", .updatedAt = stamp};
        EXPECT_EQ(SessionNameRecord::fromJSON(record.toJSON()).value(), record);
    }
}

TEST(CreatureRuleJSON, ReadingTakesExactRawValuesAndRequiredKeysAndIgnoresTheRest) {
    struct Case {
        const char* json;
        bool decodes;
    };
    const std::vector<Case> cases{
        {R"({"scope":"session","target":"s1","assignment":"fixed","speciesID":"ansa","updatedAt":0})", true},
        {R"({"scope":"Session","target":"s1","assignment":"fixed","updatedAt":0})", false},
        {R"({"scope":"folder","target":"s1","assignment":"fixed","updatedAt":0})", false},
        {R"({"scope":"session","target":"s1","assignment":"random","updatedAt":0})", false},
        {R"({"scope":"session","assignment":"fixed","updatedAt":0})", false},
        {R"({"scope":"session","target":"s1","assignment":"fixed"})", false},
        {R"({"scope":"session","target":"s1","assignment":"fixed","updatedAt":"2001-01-01T00:00:00Z"})",
         false},
        {R"({"scope":"session","target":7,"assignment":"fixed","updatedAt":0})", false},
        {R"({"scope":"session","target":"s1","assignment":"fixed","pool":3,"updatedAt":0})", false},
        // Far past what a time point holds: refused rather than overflowing.
        {R"({"scope":"session","target":"s1","assignment":"fixed","updatedAt":1e300})", false},
        {R"(["session","s1","fixed",0])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(CreatureRule::fromJSON(parsed(c.json)).has_value(), c.decodes);
    }

    const auto nulls = CreatureRule::fromJSON(parsed(
        R"({"scope":"pane","target":"7","assignment":"rotate","speciesID":null,"pool":null,"note":"mine","updatedAt":0})"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, (CreatureRule{CreatureRuleScope::pane, "7", CreatureRuleAssignment::rotate,
                                    std::nullopt, std::nullopt, referenceDate}))
        << "null reads as absent, an unknown key is dropped, 0 is the first second of 2001 (UTC)";
    EXPECT_EQ(keysOf(nulls->toJSON()), (std::set<std::string>{"scope", "target", "assignment", "updatedAt"}));
}

TEST(CreatureRuleJSON, TheBookUnitKeepsScopesApart) {
    const auto unit = [](CreatureRuleScope scope, const char* target) {
        return CreatureRule{scope, target, CreatureRuleAssignment::rotate, std::nullopt, std::nullopt, {}}
            .bookUnit();
    };
    EXPECT_EQ(unit(CreatureRuleScope::pane, "7"), "pane:7");
    EXPECT_EQ(unit(CreatureRuleScope::cli, "codex"), "cli:codex");
    EXPECT_EQ(unit(CreatureRuleScope::project, "/work/app"), "/work/app");
    EXPECT_EQ(unit(CreatureRuleScope::session, "s1"), "s1");
}

} // namespace
} // namespace vidav
