// Virare's cloud tasks out of decoded query caches: ids, statuses, dates, lists fetched at different times,
// and the summary line.
#include "ClaudechatFixtures.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::v8;
using Status = VirareCloudTask::LiveStatus;

V8Value cacheWith(std::string_view queries) {
    return v8(R"({"buster":"b","clientState":{"queries":)" + std::string(queries) + "}}");
}

std::string listQuery(std::string_view key, std::string_view fetched, std::string_view data) {
    return R"({"queryKey":)" + std::string(key) + R"(,"state":{"dataUpdatedAt":)" + std::string(fetched) +
           R"(,"data":)" + std::string(data) + "}}";
}

TEST(VirareCloudTaskReaderTest, SessionIdsAreNormalisedOrRefused) {
    const std::string letters64(64, 'a');
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"cse_01AbC", "cse_01AbC"},
        {"session_abc", "cse_abc"},
        {"cse_staging_01AbC", "cse_01AbC"},
        {"session_staging_x", "cse_x"},
        {"cse_staging_staging_abc", std::nullopt},
        {"cse_", std::nullopt},
        {"cse_ab-c", std::nullopt},
        {"cse_ab_c", std::nullopt},
        {"task_abc", std::nullopt},
        {"cse_" + letters64, "cse_" + letters64},
        {"cse_" + letters64 + "a", std::nullopt},
        {"cse_\xC3\xA9t\xC3\xA9", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(VirareCloudTaskReader::normalisedId(raw), expected);
    }
}

TEST(VirareCloudTaskReaderTest, EntriesReadTheirStatusTitleModelDatesAndChat) {
    const TimePoint instant{std::chrono::seconds(1700000000)};
    struct Case {
        const char* name;
        std::string entry;
        std::function<void(const std::optional<VirareCloudTask>&)> check;
    };
    const std::vector<Case> cases = {
        {"no session id", R"({"liveStatus":"running"})", [](const auto& t) { EXPECT_FALSE(t); }},
        {"a number session id", R"({"sessionId":5})", [](const auto& t) { EXPECT_FALSE(t); }},
        {"Running capitalised is no status, whatever isRunning says",
         R"({"sessionId":"cse_a","liveStatus":"Running","isRunning":true})",
         [](const auto& t) { EXPECT_EQ(t->liveStatus, std::nullopt); }},
        {"no liveStatus and isRunning false is idle", R"({"sessionId":"cse_a","isRunning":false})",
         [](const auto& t) { EXPECT_EQ(t->liveStatus, Status::idle); }},
        {"a number liveStatus falls to isRunning", R"({"sessionId":"cse_a","liveStatus":3,"isRunning":true})",
         [](const auto& t) { EXPECT_EQ(t->liveStatus, Status::running); }},
        {"isRunning 1 is no Boolean", R"({"sessionId":"cse_a","isRunning":1})",
         [](const auto& t) { EXPECT_EQ(t->liveStatus, std::nullopt); }},
        {"1.7e9 seconds and 1.7e12 milliseconds are the same instant",
         R"({"sessionId":"cse_a","createdAt":1.7e9,"lastActivityAt":1.7e12})",
         [&](const auto& t) {
             EXPECT_EQ(t->createdAt, instant);
             EXPECT_EQ(t->lastActivityAt, instant);
         }},
        {"0, negative and text-less numbers give no date",
         R"({"sessionId":"cse_a","createdAt":0,"lastActivityAt":-5})",
         [](const auto& t) {
             EXPECT_EQ(t->createdAt, std::nullopt);
             EXPECT_EQ(t->lastActivityAt, std::nullopt);
         }},
        {"a number beyond any TimePoint gives no date", R"({"sessionId":"cse_a","createdAt":1e300})",
         [](const auto& t) { EXPECT_EQ(t->createdAt, std::nullopt); }},
        {"a six-digit fraction is cut to milliseconds; an unparseable text is no date",
         R"({"sessionId":"cse_a","lastActivityAt":"2023-11-14T22:13:20.123456Z","createdAt":"yesterday"})",
         [&](const auto& t) {
             EXPECT_EQ(t->lastActivityAt, instant + std::chrono::milliseconds(123));
             EXPECT_EQ(t->createdAt, std::nullopt);
         }},
        {"models: blank is none, 70 characters keep 64", R"({"sessionId":"cse_a","model":"  \n "})",
         [](const auto& t) { EXPECT_EQ(t->model, std::nullopt); }},
        {"a long model", R"({"sessionId":"cse_a","model":" )" + std::string(70, 'm') + R"( "})",
         [](const auto& t) { EXPECT_EQ(t->model, std::string(64, 'm')); }},
        {"chat ids in capitals are stored lower case; an empty one is none; archived only when true",
         R"({"sessionId":"cse_a","attachedChatUuid":"ABC-DEF","isArchived":1,"title":"  Fix   it "})",
         [](const auto& t) {
             EXPECT_EQ(t->attachedChatId, "abc-def");
             EXPECT_FALSE(t->isArchived);
             EXPECT_EQ(t->title, "Fix it");
         }},
        {"an empty chat id", R"({"sessionId":"cse_a","attachedChatUuid":"","isArchived":true})",
         [](const auto& t) {
             EXPECT_EQ(t->attachedChatId, std::nullopt);
             EXPECT_TRUE(t->isArchived);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.check(VirareCloudTaskReader::task(v8(test.entry), instant));
    }
}

TEST(VirareCloudTaskReaderTest, ListsMergeByFetchTimeAndSumUpInOneLine) {
    struct Case {
        const char* name;
        std::string queries;
        std::vector<std::pair<std::string, std::optional<Status>>> tasks;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"the later-fetched list wins; with equal fetch times the first",
         "[" + listQuery(R"(["virare-remote-sessions"])", "5", R"([{"sessionId":"cse_b","liveStatus":"idle"},
                                                             {"sessionId":"cse_a","liveStatus":"idle"}])") +
             "," + listQuery(R"(["virare-remote-sessions",{}])", "9", R"({"sessions":[
                                                             {"sessionId":"cse_a","liveStatus":"running"}]})") +
             "," + listQuery(R"(["virare-remote-sessions",{},true])", "9", R"([
                                                             {"sessionId":"session_a","liveStatus":"awaiting"},
                                                             {"sessionId":"cse_b","liveStatus":"running"}])") +
             "]",
         {{"cse_a", Status::running}, {"cse_b", Status::running}},
         "cloud tasks read: list=saved tasks=2 running=2 awaiting=0 idle=0 unknown=0 inArchive=0 rejected=0 "
         "unrecognisedLists=0"},
        {"a key whose third element is not true is ignored",
         "[" + listQuery(R"(["virare-remote-sessions",{},false])", "1", R"([{"sessionId":"cse_a"}])") + "]",
         {},
         "cloud tasks read: list=not-saved"},
        {"an unrecognised list alone",
         "[" + listQuery(R"(["virare-remote-sessions"])", "1", R"({"items":[]})") + "]",
         {},
         "cloud tasks read: list=unrecognised tasks=0 running=0 awaiting=0 idle=0 unknown=0 inArchive=0 "
         "rejected=0 "
         "unrecognisedLists=1"},
        {"an unrecognised list beside a rejected row is still saved",
         "[" + listQuery(R"(["virare-remote-sessions"])", "1", "5") + "," +
             listQuery(R"(["virare-remote-sessions"])", "1", R"([{"sessionId":"bad"}])") + "]",
         {},
         "cloud tasks read: list=saved tasks=0 running=0 awaiting=0 idle=0 unknown=0 inArchive=0 rejected=1 "
         "unrecognisedLists=1"},
        {"one running and one archived idle task",
         "[" + listQuery(R"(["virare-remote-sessions"])", R"("2026-01-01T00:00:00Z")", R"([
             {"sessionId":"cse_r","liveStatus":"running"},
             {"sessionId":"cse_i","liveStatus":"idle","isArchived":true},
             {"sessionId":"cse_u"}])") +
             "]",
         {{"cse_i", Status::idle}, {"cse_r", Status::running}, {"cse_u", std::nullopt}},
         "cloud tasks read: list=saved tasks=3 running=1 awaiting=0 idle=1 unknown=1 inArchive=1 rejected=0 "
         "unrecognisedLists=0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto reading =
            VirareCloudTaskReader::reading(ReactQueryCacheReading::decoded(cacheWith(test.queries)));
        ASSERT_TRUE(reading.list);
        std::vector<std::pair<std::string, std::optional<Status>>> tasks;
        for (const auto& task : reading.list->tasks)
            tasks.emplace_back(task.sessionId, task.liveStatus);
        EXPECT_EQ(tasks, test.tasks);
        EXPECT_EQ(VirareCloudTaskReader::summaryLine(reading), test.line);
    }
    EXPECT_EQ(VirareCloudTaskReader::reading(ReactQueryCacheReading::unreadable()),
              VirareCloudReading::silent());
    EXPECT_EQ(VirareCloudTaskReader::summaryLine(VirareCloudReading::silent()),
              "cloud tasks read: list=unreadable");
    EXPECT_EQ(VirareCloudTaskReader::reading(ReactQueryCacheReading::absent()),
              VirareCloudReading{VirareCloudTaskList{}});
    const SystemVirareCloudTaskSource source;
    const VirareCloudTaskSource& asProtocol = source;
    EXPECT_EQ(asProtocol.reading(ReactQueryCacheReading::absent()).list->isSaved, false);
}

TEST(VirareCloudTaskReaderTest, CardIdsOfCloudTasks) {
    EXPECT_TRUE(VirareCloudTask::isCardId("virare:cse_x"));
    EXPECT_FALSE(VirareCloudTask::isCardId("virare:vm"));
    EXPECT_FALSE(VirareCloudTask::isCardId("virare:0b5e-audit-session"));
}

} // namespace
} // namespace vidav
