#include "ZovirOrez/Session/StatusModel.h"
// The header only names JSON values: it must not cost every source that includes it the whole JSON library.
#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "StatusModel.h includes the full JSON header"
#endif

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;

const TimePoint kT0 =
    time_point_cast<Duration>(sys_days{2026y / December / 15}) + hours{9} + milliseconds{125};

TEST(StatusModel, ActivitiesMapToRawValuesAndBuckets) {
    struct Row {
        AgentActivity activity;
        const char* raw;
        StatusBucket bucket;
    };
    const Row rows[] = {
        {AgentActivity::working, "working", StatusBucket::running},
        {AgentActivity::workingBackground, "workingBackground", StatusBucket::running},
        {AgentActivity::needsInput, "needsInput", StatusBucket::needsYou},
        {AgentActivity::finishedFlare, "finishedFlare", StatusBucket::idle},
        {AgentActivity::idle, "idle", StatusBucket::idle},
    };
    ASSERT_EQ(std::size(rows), enumNames(AgentActivity{}).size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rawValue(rows[i].activity), rows[i].raw);
        EXPECT_EQ(enumFromRaw<AgentActivity>(rows[i].raw), rows[i].activity);
        EXPECT_EQ(bucket(rows[i].activity), rows[i].bucket) << rows[i].raw;
    }
    for (const char* raw : {"Working", "needs_input", "", " idle"})
        EXPECT_EQ(enumFromRaw<AgentActivity>(raw), std::nullopt) << raw;
}

TEST(StatusModel, BucketsSortNeedsYouFirst) {
    std::vector<StatusBucket> buckets{StatusBucket::idle, StatusBucket::needsYou, StatusBucket::running};
    std::sort(buckets.begin(), buckets.end());
    EXPECT_EQ(buckets, (std::vector{StatusBucket::needsYou, StatusBucket::running, StatusBucket::idle}));
}

TEST(StatusModel, PromptAndSourceEnumerationsReadOnlyTheirExactTexts) {
    EXPECT_EQ(enumFromRaw<PromptKind>("permission"), PromptKind::permission);
    EXPECT_EQ(enumFromRaw<PromptKind>("Permission"), std::nullopt);
    for (PromptOrigin origin : {PromptOrigin::socket, PromptOrigin::witness, PromptOrigin::notification,
                                PromptOrigin::childTask, PromptOrigin::elicitation})
        EXPECT_EQ(enumFromRaw<PromptOrigin>(rawValue(origin)), origin);
    EXPECT_EQ(rawValue(PromptOrigin::childTask), "childTask");
    EXPECT_EQ(enumFromRaw<PromptOrigin>("child_task"), std::nullopt);
    EXPECT_EQ(rawValue(LimitStall::Source::stopFailure), "stopFailure");
    EXPECT_EQ(enumFromRaw<ServerWait::Source>("transcript"), ServerWait::Source::transcript);
    EXPECT_EQ(enumFromRaw<LimitStall::Source>("hook"), std::nullopt);
}

TEST(StatusModel, LimitStallNeedsARateLimitTokenAndASentence) {
    const auto stall =
        LimitStall::make("RATE_LIMIT", "  You hit the limit.\n", "   ", kT0, LimitStall::Source::stopFailure);
    ASSERT_TRUE(stall);
    EXPECT_EQ(*stall, (LimitStall{"You hit the limit.", std::nullopt, kT0, LimitStall::Source::stopFailure}));
    EXPECT_EQ(LimitStall::make(" rate_Limit\n", "s", " 5h ", kT0, LimitStall::Source::transcript)->window,
              "5h");

    struct Row {
        std::optional<std::string> token;
        std::optional<std::string> sentence;
    };
    const Row refused[] = {
        {std::nullopt, "s"},   {"rate_limit", std::nullopt}, {"rate_limit", "  \n "},
        {"server_error", "s"}, {"ratelimit", "s"},           {"rate_limit_exceeded", "s"},
        {"_rate_limit", "s"},  {"rate_limit_", "s"},         {"rate limit!", "s"},
    };
    for (const auto& row : refused)
        EXPECT_EQ(
            LimitStall::make(row.token, row.sentence, std::nullopt, kT0, LimitStall::Source::transcript),
            std::nullopt)
            << row.token.value_or("(none)") << " / " << row.sentence.value_or("(none)");
    // The plain words count as well: trimming, underscores and case are all that is normalised.
    EXPECT_TRUE(LimitStall::make("Rate Limit", "s", std::nullopt, kT0, LimitStall::Source::transcript));
}

TEST(StatusModel, ServerWaitNeedsOnlyAServerErrorToken) {
    const auto wait = ServerWait::make(" Server_Error ", std::nullopt, kT0, ServerWait::Source::transcript);
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, (ServerWait{std::nullopt, kT0, ServerWait::Source::transcript}));
    EXPECT_EQ(ServerWait::make("server_error", "  \t", kT0, ServerWait::Source::transcript)->sentence,
              std::nullopt);
    EXPECT_EQ(
        ServerWait::make("server_error", " Overloaded. ", kT0, ServerWait::Source::transcript)->sentence,
        "Overloaded.");
    for (const char* token : {"rate_limit", "server_error_5xx", "servererror", ""})
        EXPECT_EQ(ServerWait::make(token, "s", kT0, ServerWait::Source::transcript), std::nullopt) << token;
    EXPECT_EQ(ServerWait::make(std::nullopt, "s", kT0, ServerWait::Source::transcript), std::nullopt);
}

TEST(StatusModel, DeathIsAbsorbedByEitherCause) {
    ReapedSubagentDeath death{"Explore", "went silent", false, std::nullopt, false, false};
    EXPECT_FALSE(death.isAbsorbed());
    death.absorbedByServerError = true;
    EXPECT_TRUE(death.isAbsorbed());
    death = {"Explore", "went silent", false, std::nullopt, true, false};
    EXPECT_TRUE(death.isAbsorbed());
}

template <typename Value> void expectRoundTrip(const Value& value, const char* expectedJSON) {
    const JSONValue json = value.toJSON();
    EXPECT_EQ(json, JSONValue::parse(expectedJSON));
    // Keys are written in declaration order.
    EXPECT_EQ(json.dump(), JSONValue::parse(expectedJSON).dump());
    const auto decoded = Value::fromJSON(JSONValue::parse(json.dump()));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, value);
}

TEST(StatusModel, CodedTypesRoundTripUnderTheirKeys) {
    expectRoundTrip(
        OpenPrompt{"conn:7", PromptKind::permission, PromptOrigin::childTask, kT0},
        R"({"id":"conn:7","kind":"permission","origin":"childTask","openedAt":"2026-12-15T09:00:00.125Z"})");
    expectRoundTrip(
        FailureInfo{"API Error: 500", "Try again", kT0},
        R"({"reason":"API Error: 500","recoveryHint":"Try again","occurredAt":"2026-12-15T09:00:00.125Z"})");
    expectRoundTrip(FailureInfo{"boom", std::nullopt, kT0},
                    R"({"reason":"boom","occurredAt":"2026-12-15T09:00:00.125Z"})");
    expectRoundTrip(
        LimitStall{"Limit reached", "5-hour", kT0, LimitStall::Source::stopFailure},
        R"({"sentence":"Limit reached","window":"5-hour","occurredAt":"2026-12-15T09:00:00.125Z","source":"stopFailure"})");
    expectRoundTrip(
        LimitStall{"Limit reached", std::nullopt, kT0, LimitStall::Source::transcript},
        R"({"sentence":"Limit reached","occurredAt":"2026-12-15T09:00:00.125Z","source":"transcript"})");
    expectRoundTrip(
        ServerWait{"Overloaded", kT0, ServerWait::Source::transcript},
        R"({"sentence":"Overloaded","occurredAt":"2026-12-15T09:00:00.125Z","source":"transcript"})");
    expectRoundTrip(ServerWait{std::nullopt, kT0, ServerWait::Source::stopFailure},
                    R"({"occurredAt":"2026-12-15T09:00:00.125Z","source":"stopFailure"})");
    expectRoundTrip(
        ReapedSubagentDeath{"Explore", "subagent Explore stopped", true, kT0, false, true},
        R"({"agentType":"Explore","reason":"subagent Explore stopped","pinned":true,"sealedAt":"2026-12-15T09:00:00.125Z","absorbedByLimit":false,"absorbedByServerError":true})");
    expectRoundTrip(
        ReapedSubagentDeath{"a", "r", false, std::nullopt, false, false},
        R"({"agentType":"a","reason":"r","pinned":false,"absorbedByLimit":false,"absorbedByServerError":false})");
    expectRoundTrip(
        BackgroundTask{"toolu_1", "bash_2", "npm run dev", kT0, true, false, true},
        R"({"toolUseId":"toolu_1","backgroundTaskId":"bash_2","description":"npm run dev","startedAt":"2026-12-15T09:00:00.125Z","mintedFromPromotionProse":true,"survivedRestatement":false,"isMonitor":true})");
}

TEST(StatusModel, OptionalKeysMayBeMissingOrNull) {
    const auto failure = FailureInfo::fromJSON(
        JSONValue::parse(R"({"reason":"x","recoveryHint":null,"occurredAt":"2026-12-15T09:00:00Z"})"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->recoveryHint, std::nullopt);
    const auto task = BackgroundTask::fromJSON(JSONValue::parse(
        R"({"toolUseId":"t","description":"d","startedAt":"2026-12-15T09:00:00Z","mintedFromPromotionProse":false,"survivedRestatement":false,"isMonitor":false})"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->backgroundTaskId, std::nullopt);
}

TEST(StatusModel, DecodingFailsAsAValueForMissingKeysWrongTypesAndUnknownTexts) {
    const char* date = R"("2026-12-15T09:00:00Z")";
    auto json = [&](std::string body) {
        std::string text = body;
        for (std::size_t at; (at = text.find("DATE")) != std::string::npos;)
            text.replace(at, 4, date);
        return JSONValue::parse(text);
    };
    // Open prompts: every key is required.
    EXPECT_TRUE(
        OpenPrompt::fromJSON(json(R"({"id":"a","kind":"question","origin":"socket","openedAt":DATE})")));
    EXPECT_FALSE(OpenPrompt::fromJSON(json(R"({"id":"a","kind":"question","openedAt":DATE})")));
    EXPECT_FALSE(
        OpenPrompt::fromJSON(json(R"({"id":"a","kind":"Question","origin":"socket","openedAt":DATE})")));
    EXPECT_FALSE(
        OpenPrompt::fromJSON(json(R"({"id":7,"kind":"question","origin":"socket","openedAt":DATE})")));
    EXPECT_FALSE(
        OpenPrompt::fromJSON(json(R"({"id":"a","kind":"question","origin":"socket","openedAt":12345})")));
    EXPECT_FALSE(
        OpenPrompt::fromJSON(json(R"({"id":"a","kind":"question","origin":"socket","openedAt":"soon"})")));
    EXPECT_FALSE(OpenPrompt::fromJSON(json(R"(["a","question","socket",DATE])")));

    EXPECT_FALSE(FailureInfo::fromJSON(json(R"({"recoveryHint":"h","occurredAt":DATE})")));
    EXPECT_FALSE(FailureInfo::fromJSON(json(R"({"reason":"r","recoveryHint":3,"occurredAt":DATE})")));
    EXPECT_FALSE(LimitStall::fromJSON(json(R"({"sentence":"s","occurredAt":DATE,"source":"hook"})")));
    EXPECT_FALSE(LimitStall::fromJSON(json(R"({"sentence":"s","occurredAt":DATE})")));
    EXPECT_FALSE(ServerWait::fromJSON(json(R"({"occurredAt":DATE,"source":"stop_failure"})")));
    EXPECT_FALSE(ServerWait::fromJSON(json(R"({"source":"transcript"})")));
    EXPECT_FALSE(ReapedSubagentDeath::fromJSON(json(
        R"({"agentType":"a","reason":"r","pinned":"no","absorbedByLimit":false,"absorbedByServerError":false})")));
    EXPECT_FALSE(ReapedSubagentDeath::fromJSON(
        json(R"({"agentType":"a","reason":"r","pinned":false,"absorbedByLimit":false})")));
    EXPECT_FALSE(BackgroundTask::fromJSON(json(
        R"({"toolUseId":"t","description":"d","startedAt":DATE,"mintedFromPromotionProse":false,"survivedRestatement":false})")));
    EXPECT_FALSE(BackgroundTask::fromJSON(JSONValue()));

    const auto failed = LimitStall::fromJSON(json(R"({"sentence":"s","occurredAt":DATE,"source":"hook"})"));
    EXPECT_NE(failed.error().message.find("source"), std::string::npos);
}

TEST(StatusModel, DecodingFailuresNameTheFieldAndWhatIsWrongWithIt) {
    // A record that keeps open prompts, as a session does.
    struct Card {
        std::vector<OpenPrompt> openPrompts;
        void decodeFields(JSONReader& reader) { reader.required("openPrompts", openPrompts); }
    };
    const std::string good =
        R"({"id":"a","kind":"question","origin":"socket","openedAt":"2026-12-15T09:00:00Z"})";
    const auto card = decodeJSON<Card>(
        JSONValue::parse(R"({"openPrompts":[)" + good + "," + good +
                         R"(,{"id":"c","kind":3,"origin":"socket","openedAt":"2026-12-15T09:00:00Z"}]})"));
    ASSERT_FALSE(card);
    EXPECT_EQ(card.error().message, "openPrompts[2].kind: expected a string");

    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"id":"a","kind":"question","openedAt":"2026-12-15T09:00:00Z"})", "origin: missing"},
        {R"({"id":"a","kind":"Question","origin":"socket","openedAt":"2026-12-15T09:00:00Z"})",
         R"(kind: unknown name "Question")"},
        {R"({"id":"a","kind":"question","origin":"socket","openedAt":"soon"})",
         R"(openedAt: "soon" is not an ISO 8601 date)"},
        {R"({"id":"a","kind":"question","origin":"socket","openedAt":"2026-02-30T09:00:00Z"})",
         R"(openedAt: "2026-02-30T09:00:00Z" is not an ISO 8601 date)"},
        {R"("a question")", "expected an object"},
    };
    for (const Case& c : cases) {
        const auto prompt = OpenPrompt::fromJSON(JSONValue::parse(c.json));
        ASSERT_FALSE(prompt) << c.json;
        EXPECT_EQ(prompt.error().message, c.message) << c.json;
    }
}

} // namespace
} // namespace vidav
