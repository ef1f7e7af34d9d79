// The query cache navigator over decoded values: the three transcript shapes, the chat list, how they merge
// per conversation, and the time stamps they carry.
#include "ClaudechatFixtures.h"
#include "CraftedChatStore.h"
#include "TestPaths.h"
#include "ZovirOrez/Claudechat/ChatStoreTime.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::v8;

// A persisted client holding the queries given as a JSON array text.
V8Value persistedClient(std::string_view queries) {
    return v8(R"({"buster":"b","clientState":{"queries":)" + std::string(queries) + R"(,"mutations":[]}})");
}

TimePoint utc(std::string_view text) {
    return parseISO8601(text).value();
}

const DecodedConversation* find(const ReactQueryScan& scan, std::string_view id) {
    for (const auto& conversation : scan.conversations)
        if (conversation.id == id)
            return &conversation;
    return nullptr;
}

TEST(ReactQueryNavigatorTest, TranscriptsRowsAndTheirMergeAsTheAppCachesThem) {
    using Check = std::function<void(const ReactQueryScan&)>;
    struct Case {
        const char* name;
        std::optional<V8Value> cache;
        std::vector<V8Value> store;
        Check check;
    };
    const auto tree = [](std::string_view uuid, std::string_view name, std::string_view messages,
                         std::string_view fetched) {
        return R"({"queryKey":["chat_conversation_tree"],"state":{"dataUpdatedAt":)" + std::string(fetched) +
               R"(,"data":{"uuid":")" + std::string(uuid) + R"(","name":")" + std::string(name) +
               R"(","chat_messages":)" + std::string(messages) + "}}}";
    };
    const std::string asks = R"([{"sender":"assistant","text":"Ready?  \n","stop_reason":"end_turn"}])";
    const std::string writes = R"([{"sender":"assistant","text":"Writing"}])";
    const std::vector<Case> cases = {
        {"no value: nothing counted, store records still read",
         std::nullopt,
         {v8(R"({"conversationUuid":"s","product":"hub","tree":{"v":1,"messages":[],"treeSize":0}})")},
         [](const auto& s) {
             EXPECT_EQ(s.queries, 0);
             EXPECT_EQ(s.storeTranscripts, 1);
             ASSERT_EQ(s.conversations.size(), 1U);
             EXPECT_EQ(s.conversations[0].lastActivityAt, distantPast);
         }},
        {"queries that are no array",
         v8(R"({"buster":1,"clientState":{"queries":{"0":1}}})"),
         {},
         [](const auto& s) { EXPECT_EQ(s, ReactQueryScan{}); }},
        {"two tree queries of one conversation: signals of the later fetch, title of the first named",
         persistedClient("[" + tree("a", "First", asks, "9") + "," + tree("a", "", writes, "5") + "," +
                         tree("a", "Third", writes, "9") + "]"),
         {},
         [](const auto& s) {
             EXPECT_EQ(s.treeTranscripts, 3);
             ASSERT_EQ(s.conversations.size(), 1U);
             EXPECT_EQ(s.conversations[0].title, "First");
             EXPECT_TRUE(s.conversations[0].lastMessageComplete) << "the first at 9 stays";
             EXPECT_TRUE(s.conversations[0].endsWithQuestion);
         }},
        {"a tree with an empty uuid is a conversation with an empty id",
         persistedClient("[" + tree("", "Blank", "[]", "1") + "]"),
         {},
         [](const auto& s) {
             ASSERT_EQ(s.conversations.size(), 1U);
             EXPECT_EQ(s.conversations[0].id, "");
             EXPECT_EQ(s.conversations[0].lastMessageRole, MessageRole::other);
         }},
        {"stop reasons: missing or null incomplete, an empty text complete",
         persistedClient("[" + tree("missing", "m", writes, "1") + "," +
                         tree("null", "n", R"([{"sender":"assistant","text":"x","stop_reason":null}])", "1") +
                         "," +
                         tree("empty", "e", R"([{"sender":"assistant","text":"x?","stop_reason":""}])", "1") +
                         "," + tree("human", "h", R"([{"sender":"human","text":"x?"}])", "1") + "]"),
         {},
         [](const auto& s) {
             EXPECT_FALSE(find(s, "missing")->lastMessageComplete);
             EXPECT_FALSE(find(s, "null")->lastMessageComplete);
             EXPECT_TRUE(find(s, "empty")->lastMessageComplete);
             EXPECT_TRUE(find(s, "empty")->endsWithQuestion);
             EXPECT_EQ(find(s, "human")->lastMessageRole, MessageRole::human);
             EXPECT_FALSE(find(s, "human")->endsWithQuestion) << "only the assistant asks";
         }},
        {"tree beats store at equal fetch times; a store record beats a tree without a fetch time",
         v8(R"({"buster":1,"clientState":{"queries":[
              {"queryKey":["t"],"state":{"dataUpdatedAt":7,"data":{"uuid":"eq","chat_messages":[]}}},
              {"queryKey":["t"],"state":{"data":{"uuid":"nofetch","chat_messages":[]}}}]}})"),
         {v8(R"({"conversationUuid":"eq","fetchedAt":7,"tree":{"name":"Stored","chat_messages":[
                  {"sender":"assistant","text":"Done?"}]}})"),
          v8(R"({"conversationUuid":"nofetch","fetchedAt":1,"tree":{"chat_messages":[
                  {"sender":"assistant","text":"Done?"}]}})")},
         [](const auto& s) {
             EXPECT_EQ(find(s, "eq")->lastMessageRole, MessageRole::other) << "the tree's empty list";
             EXPECT_EQ(find(s, "eq")->title, "Stored") << "the first non-empty title";
             EXPECT_TRUE(find(s, "nofetch")->endsWithQuestion);
         }},
        {"hub messages: the greatest index, the last text block, a number text asks nothing",
         v8(R"({"buster":1,"clientState":{"queries":[
              {"queryKey":["hub_transcript","o",{"uuid":"h1"}],"state":{"data":{"v":1,"treeSize":2,"messages":[
                {"sender":"assistant","index":3,"content":[{"type":"text","text":"Which one?"},{"type":"tool_use"}]},
                {"sender":"human","index":1,"text":"hi"}]}}},
              {"queryKey":["hub_transcript","o",{"uuid":"h2"}],"state":{"data":{"v":1,"treeSize":1,"messages":[
                {"sender":"assistant","index":0,"text":"Really?","content":[{"type":"text","text":5}]}]}}},
              {"queryKey":["hub_transcript","o",{"uuid":"h3"}],"state":{"data":{"v":2,"treeSize":0,"messages":[]}}},
              {"queryKey":["hub_transcript",{"uuid":"h4"}],"state":{"data":{"v":1,"treeSize":0,"messages":[]}}},
              {"queryKey":["hub_transcript","o",{"uuid":""}],"state":{"data":{"v":1,"treeSize":0,"messages":[]}}},
              {"queryKey":[7]},{"queryKey":["something_else"]}]}})"),
         {},
         [](const auto& s) {
             EXPECT_EQ(s.queries, 7);
             EXPECT_EQ(s.hubTranscripts, 2);
             EXPECT_EQ(s.hubRejected, 3);
             EXPECT_TRUE(find(s, "h1")->endsWithQuestion);
             EXPECT_EQ(find(s, "h1")->lastMessageRole, MessageRole::assistant);
             EXPECT_FALSE(find(s, "h2")->endsWithQuestion);
         }},
        {"chat list rows: flags, links, asks, and the row-only conversations",
         v8(R"({"buster":1,"clientState":{"queries":[
              {"queryKey":["chat_conversation_list"],"state":{"dataUpdatedAt":5,"data":{"pages":[{"data":[
                {"uuid":"r1","name":"Linked","workspace_session_id":"local_ab12","session_id":"ab12",
                 "needs_input":true},
                {"uuid":"r2","name":"Asks","needs_input":true,"needs_input_kind":"question","is_archived":1},
                {"uuid":"r3","needs_input":true,"needs_input_kind":"Question","is_temporary":true},
                {"uuid":"r4","live_status":"running","updated_at":"2026-01-01T10:00:00Z",
                 "live_status_started_at":"2026-01-01T11:00:00Z"},
                {"uuid":"r5","live_status":"idle","updated_at":"2026-01-01T10:00:00Z",
                 "live_status_started_at":"2026-01-01T11:00:00Z"},
                {"uuid":""}]}]}}},
              {"queryKey":["chat_conversation_list"],"state":{"dataUpdatedAt":9,"data":{"data":[
                {"uuid":"r1","name":"Renamed later"},{"uuid":"r6","needs_input":1}]}}}]}})"),
         {},
         [](const auto& s) {
             EXPECT_TRUE(s.chatListRead);
             EXPECT_EQ(s.listRows, 6);
             EXPECT_EQ(s.rowOnly, 5) << "the temporary row is dropped, not counted";
             EXPECT_EQ(s.archivedSkipped, 0);
             const auto* r1 = find(s, "r1");
             EXPECT_EQ(r1->title, "Renamed later") << "the later snapshot's row";
             EXPECT_EQ(r1->awaitingInput, std::nullopt);
             EXPECT_EQ(find(s, "r2")->awaitingInput, PromptKind::question) << "is_archived 1 is no flag";
             EXPECT_EQ(find(s, "r3"), nullptr);
             EXPECT_EQ(find(s, "r4")->lastActivityAt, utc("2026-01-01T11:00:00Z"));
             EXPECT_TRUE(find(s, "r4")->isRunning);
             EXPECT_EQ(find(s, "r5")->lastActivityAt, utc("2026-01-01T10:00:00Z"));
             EXPECT_EQ(find(s, "r6")->awaitingInput, std::nullopt);
             const auto* r4 = find(s, "r4");
             EXPECT_EQ(r4->lastMessageRole, MessageRole::other);
             EXPECT_TRUE(r4->lastMessageComplete);
             EXPECT_FALSE(r4->endsWithQuestion);
             EXPECT_EQ(r4->transcriptActivityAt, std::nullopt);
         }},
        {"asks, links and archive flags on transcripts",
         v8(R"({"buster":1,"clientState":{"queries":[
              {"queryKey":["t"],"state":{"data":{"uuid":"a","chat_messages":[]}}},
              {"queryKey":["t"],"state":{"data":{"uuid":"b","chat_messages":[]}}},
              {"queryKey":["t"],"state":{"data":{"uuid":"c","chat_messages":[]}}},
              {"queryKey":["chat_conversation_list"],"state":{"data":{"pages":[{"data":[
                {"uuid":"a","workspace_session_id":"local_ab12","session_id":"ab12","needs_input":true,
                 "needs_input_kind":"Question","live_status":"running"},
                {"uuid":"b","is_archived":true}]}]}}}]}})"),
         {v8(R"({"conversationUuid":"d","tree":{"is_temporary":true,"chat_messages":[]}})")},
         [](const auto& s) {
             EXPECT_EQ(s.archivedSkipped, 2);
             EXPECT_EQ(s.rowOnly, 0);
             ASSERT_EQ(s.conversations.size(), 2U);
             EXPECT_EQ(s.conversations[0].linkedSessionIds, std::vector<std::string>{"ab12"});
             EXPECT_EQ(s.conversations[0].awaitingInput, PromptKind::permission);
             EXPECT_TRUE(s.conversations[0].isRunning);
             EXPECT_EQ(s.conversations[1].id, "c");
         }},
        {"store records: leaf message, hub product, refusals",
         std::nullopt,
         {v8(R"({"conversationUuid":"leaf","tree":{"uuid":"leaf","current_leaf_message_uuid":"m1","chat_messages":[
                  {"uuid":"m1","sender":"assistant","text":"Shall I?","created_at":"2026-01-01T10:00:00Z"},
                  {"uuid":"m2","sender":"human","text":"later branch"}]}})"),
          v8(R"({"conversationUuid":"other","tree":{"uuid":"different","chat_messages":[]}})"),
          v8(R"({"conversationUuid":"code","product":"code","tree":{"chat_messages":[]}})"),
          v8(R"({"conversationUuid":"hub","product":"hub","tree":{"v":1,"treeSize":1,"conversationUuid":"x",
                  "messages":[]}})"),
          v8(R"({"conversationUuid":"","tree":{}})"), v8(R"({"conversationUuid":"notree"})")},
         [](const auto& s) {
             EXPECT_EQ(s.storeTranscripts, 1);
             EXPECT_EQ(s.storeRejected, 5);
             ASSERT_EQ(s.conversations.size(), 1U);
             EXPECT_TRUE(s.conversations[0].endsWithQuestion);
             EXPECT_EQ(s.conversations[0].lastActivityAt, utc("2026-01-01T10:00:00Z"));
             EXPECT_EQ(s.conversations[0].transcriptActivityAt, utc("2026-01-01T10:00:00Z"));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.check(ReactQueryNavigator::scan(test.cache, test.store));
    }
}

TEST(ReactQueryNavigatorTest, TreeActivityIsTheLatestOfFetchDataAndLastMessage) {
    const auto scan = ReactQueryNavigator::scan(v8(R"({"buster":1,"clientState":{"queries":[
             {"queryKey":["t"],"state":{"dataUpdatedAt":1764583200000,"data":{"uuid":"a",
               "updated_at":"2025-12-01T10:00:05Z","chat_messages":[
               {"sender":"human","created_at":"2025-12-01T10:00:09Z","updated_at":"2025-12-01T10:00:07Z"}]}}}]}})"),
                                                {});
    ASSERT_EQ(scan.conversations.size(), 1U);
    EXPECT_EQ(scan.conversations[0].lastActivityAt, utc("2025-12-01T10:00:07Z"))
        << "created_at is not read here";
    EXPECT_EQ(scan.conversations[0].transcriptActivityAt, utc("2025-12-01T10:00:09Z"));
}

TEST(ReactQueryNavigatorTest, ANodeReferredToAgainIsWalkedOnce) {
    // The chat list's query referred to 300 times, its pages one page 300 times, the page's rows one row
    // 300 times: 27 million rows if every reference were walked.
    const V8Value row = v8(R"({"uuid":"c1","name":"Shared","updated_at":"2025-12-01T10:00:00Z"})");
    const V8Value page = V8Value::object({{"data", V8Value::array(V8Value::Elements(300, row))}});
    const V8Value query = V8Value::object(
        {{"queryKey", v8(R"(["chat_conversation_list"])")},
         {"state",
          V8Value::object(
              {{"dataUpdatedAt", V8Value::number(1)},
               {"data", V8Value::object({{"pages", V8Value::array(V8Value::Elements(300, page))}})}})}});
    const V8Value client = V8Value::object(
        {{"buster", V8Value::string("b")},
         {"clientState", V8Value::object({{"queries", V8Value::array(V8Value::Elements(300, query))}})}});
    // The same tree as a store record: one message referred to 100,000 times.
    const V8Value message =
        v8(R"({"sender":"assistant","text":"Done?","created_at":"2025-12-01T10:00:05Z"})");
    const V8Value record = V8Value::object(
        {{"conversationUuid", V8Value::string("c2")},
         {"tree", V8Value::object({{"chat_messages", V8Value::array(V8Value::Elements(100000, message))}})}});
    const auto scan = ReactQueryNavigator::scan(client, {record});
    EXPECT_EQ(scan.queries, 300);
    EXPECT_EQ(scan.listRows, 1);
    EXPECT_TRUE(scan.chatListRead);
    ASSERT_EQ(scan.conversations.size(), 2U);
    EXPECT_EQ(scan.conversations[0].id, "c2");
    EXPECT_TRUE(scan.conversations[0].endsWithQuestion);
    EXPECT_EQ(scan.conversations[1].id, "c1");
    EXPECT_EQ(scan.conversations[1].title, "Shared");
    EXPECT_EQ(scan.conversations[1].lastActivityAt, utc("2025-12-01T10:00:00Z"));
}

TEST(ReactQueryNavigatorTest, AMessageOfManyMembersReferredToManyTimesIsLookedUpByName) {
    // As fuzzing found it: 65,000 references to one message of 240,000 members, where every lookup of a
    // member once walked them all, 15 billion comparisons in one scan.
    const auto client = IDBValueEnvelope::decodeWrappedValue(testing::crafted::fuzzedHubTranscript());
    ASSERT_TRUE(client);
    const V8Value* query = &client->member("clientState")->member("queries")->elements()->front();
    const V8Value::Elements& messages =
        *query->member("state")->member("data")->member("messages")->elements();
    ASSERT_EQ(messages.size(), 65000U);
    ASSERT_EQ(messages.back().node(), messages.front().node()) << "the references name the one message";
    ASSERT_EQ(messages.front().members()->size(), 240000U);

    const auto scan = ReactQueryNavigator::scan(*client, {});
    EXPECT_EQ(scan.hubTranscripts, 1);
    ASSERT_EQ(scan.conversations.size(), 1U);
    const DecodedConversation& conversation = scan.conversations.front();
    EXPECT_EQ(conversation.id, testing::crafted::hubConversation);
    EXPECT_EQ(conversation.lastMessageRole, MessageRole::assistant);
    EXPECT_EQ(conversation.lastActivityAt, utc("2026-12-01T11:59:00Z"));

    // The fuzz target's seed: 2,000 references to a message of 20,000 members, in a Snappy block.
    const std::string seed =
        testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / ".." / "Fuzz" / "Seeds" /
                          "IDBValueEnvelopeFuzzer" / "one-message-many-references.bin");
    EXPECT_LT(seed.size(), 8000U);
    const auto small = IDBValueEnvelope::decodeWrappedValue(seed);
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, *IDBValueEnvelope::decodeWrappedValue(
                          testing::crafted::hubTranscriptOfOneMessage(2000, 20000)));
}

TEST(ReactQueryNavigatorTest, TimeStampsReadToTheMillisecond) {
    struct Case {
        const char* text;
        std::optional<TimePoint> expected;
    };
    const TimePoint second = utc("2025-03-04T05:06:07Z");
    using std::chrono::milliseconds;
    const std::vector<Case> cases = {
        {"2025-03-04T05:06:07.1234567Z", second + milliseconds(123)},
        {"2025-03-04T05:06:07Z", second},
        {"2025-03-04T05:06:07.5+01:00", second - std::chrono::hours(1) + milliseconds(500)},
        {"2025-03-04T05:06:07.999-02:30", second + std::chrono::minutes(150) + milliseconds(999)},
        {"2025-03-04 05:06:07", std::nullopt},
        {"2025-03-04T05:06:07.Z", std::nullopt},
        {"2025-03-04T05:06:07", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(ChatStoreTime::parseTimestamp(test.text), test.expected);
    }
    EXPECT_EQ(ChatStoreTime::fromSeconds(1e300), std::nullopt) << "outside what a TimePoint holds";
    EXPECT_EQ(ChatStoreTime::fromSeconds(std::nan("")), std::nullopt);
}

} // namespace
} // namespace vidav
