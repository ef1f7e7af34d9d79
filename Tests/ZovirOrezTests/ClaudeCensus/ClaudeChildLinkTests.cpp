// Children linked to their Claude parents by proof only: registry files, environment stamps, ancestor walks.
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace ClaudeChildLink;
using namespace std::chrono_literals;

const TimePoint childLinkEpoch = TimePoint(std::chrono::seconds(1'700'000'000));

// A canned process table: pid → parent, start, argv, environment.
struct CannedProcess {
    std::int32_t parent = 0;
    std::optional<TimePoint> start = childLinkEpoch;
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
};

ProcessFacts cannedFacts(const std::map<std::int32_t, CannedProcess>& table) {
    ProcessFacts facts;
    facts.live = [table](std::int32_t pid) -> std::optional<ProcessGeneration> {
        const auto found = table.find(pid);
        if (found == table.end())
            return std::nullopt;
        return ProcessGeneration{pid, found->second.start};
    };
    facts.parentOf = [table](std::int32_t pid) -> std::optional<std::int32_t> {
        const auto found = table.find(pid);
        if (found == table.end())
            return std::nullopt;
        return found->second.parent;
    };
    facts.arguments = [table](std::int32_t pid) -> std::optional<std::vector<std::string>> {
        const auto found = table.find(pid);
        if (found == table.end())
            return std::nullopt;
        return found->second.argv;
    };
    facts.environment = [table](std::int32_t pid) -> std::optional<std::map<std::string, std::string>> {
        const auto found = table.find(pid);
        if (found == table.end())
            return std::nullopt;
        return found->second.environment;
    };
    return facts;
}

std::map<std::string, std::string> childStamp(const std::string& parentPid,
                                              const std::string& sessionID = "S1") {
    return {
        {"CLAUDE_CODE_CHILD_SESSION", "1"}, {"CLAUDE_CODE_SESSION_ID", sessionID}, {"CLAUDE_PID", parentPid}};
}

TEST(ClaudeChildLinkTest, RegistryFilesDecodeByTheirRules) {
    struct Row {
        std::string bytes;
        std::optional<RegistryEntry> expected;
    };
    const std::vector<Row> rows = {
        {R"({"pid":2,"sessionId":"s"})", RegistryEntry{2, "s"}},
        {R"({"pid":1,"sessionId":"s"})", std::nullopt},
        {R"({"pid":1.5,"sessionId":"s"})", std::nullopt},
        {R"({"pid":3000000000,"sessionId":"s"})", std::nullopt},
        {R"({"pid":"42","sessionId":"s"})", std::nullopt},
        {R"({"pid":42,"sessionId":"s "})", std::nullopt},
        {R"({"pid":42,"sessionId":""})", std::nullopt},
        {R"({"pid":42,"sessionId":"a\u0007b"})", std::nullopt},
        {R"({"pid":42,"sessionId":"a\u0085b"})", std::nullopt},
        {R"([{"pid":42,"sessionId":"s"}])", std::nullopt},
        {"not json", std::nullopt},
        {R"({"pid":42,"sessionId":"s","jobId":" j","parkedJobId":"p\n"})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","jobId":"j","parkedJobId":"p","spare":true,"extra":1})",
         RegistryEntry{42, "s", std::nullopt, "p", "j", true}},
        {R"({"pid":42,"sessionId":"s","spare":1})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","startedAt":0})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","startedAt":-5})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","startedAt":1500})", RegistryEntry{42, "s", TimePoint(1500ms)}},
        // Past the year 2262 a time point overflows: such a start is no start, not a time long past.
        {R"({"pid":42,"sessionId":"s","startedAt":1e300})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","startedAt":9300000000000})", RegistryEntry{42, "s"}},
        {R"({"pid":42,"sessionId":"s","startedAt":9223372036854})",
         RegistryEntry{42, "s", TimePoint(9223372036854ms)}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RegistryEntry::decode(row.bytes), row.expected) << row.bytes;
}

TEST(ClaudeChildLinkTest, ArgumentVectorsAndStamps) {
    EXPECT_TRUE(isPrintArgv({"claude", "-p"}));
    EXPECT_FALSE(isPrintArgv({"-p"}));
    EXPECT_FALSE(isPrintArgv({"claude", "--verbose"}));

    EXPECT_TRUE(argvResumes({"claude", "--resume", "S1", "--fork-session"}, "S1"));
    EXPECT_FALSE(argvResumes({"claude", "--resume", "S1"}, "S1"));
    EXPECT_TRUE(
        argvResumes({"claude", "--resume=/home/u/.claude/projects/x/S1.jsonl", "--fork-session"}, "S1"));
    EXPECT_TRUE(argvResumes({"claude", "-r", "-r", "S1", "--fork-session"}, "S1"));
    EXPECT_FALSE(argvResumes({"claude", "--fork-session", "S1", "-r"}, "S1"));
    EXPECT_FALSE(argvResumes({"claude", "--resume", "S10", "--fork-session"}, "S1"));

    EXPECT_EQ(sessionStamp(childStamp("100"), 7), (SessionStamp{"S1", 100}));
    EXPECT_EQ(sessionStamp(childStamp("+100"), 7), (SessionStamp{"S1", 100}));
    auto notChild = childStamp("100");
    notChild["CLAUDE_CODE_CHILD_SESSION"] = "true";
    EXPECT_EQ(sessionStamp(notChild, 7), std::nullopt);
    auto background = childStamp("100");
    background["CLAUDE_CODE_SESSION_KIND"] = "bg";
    EXPECT_EQ(sessionStamp(background, 7), std::nullopt);
    for (const char* pid : {"7", "1", "", " 100", "99999999999", "10x"})
        EXPECT_EQ(sessionStamp(childStamp(pid), 7), std::nullopt) << pid;
    EXPECT_EQ(sessionStamp(childStamp("100", "S1\n"), 7), std::nullopt);
}

TEST(ClaudeChildLinkTest, PrintChildrenLinkThroughAnyAncestorsToTheStampedParent) {
    std::map<std::int32_t, CannedProcess> table;
    table[100] = {1, childLinkEpoch - 10s, {"claude"}, {}};
    table[200] = {100, childLinkEpoch, {"bash", "-c", "x"}, {}};
    table[300] = {200, childLinkEpoch, {"claude", "-p", "hi"}, childStamp("100")};
    const Parent expected{"S1", {100, childLinkEpoch - 10s}, {300, childLinkEpoch}};
    EXPECT_EQ(printChildParent(300, false, cannedFacts(table)), expected);

    // Not a print run, unless its entry point is an SDK's.
    table[300].argv = {"claude"};
    EXPECT_EQ(printChildParent(300, false, cannedFacts(table)), std::nullopt);
    EXPECT_EQ(printChildParent(300, true, cannedFacts(table)), expected);

    // A parent that started after its child holds a reused pid; an equal start links.
    table[100].start = childLinkEpoch + 1s;
    EXPECT_EQ(printChildParent(300, true, cannedFacts(table)), std::nullopt);
    table[100].start = childLinkEpoch;
    EXPECT_TRUE(printChildParent(300, true, cannedFacts(table)));

    // A cycle and a stamped parent beyond 64 ancestors give no link.
    table[200].parent = 300;
    EXPECT_EQ(printChildParent(300, true, cannedFacts(table)), std::nullopt);
    std::map<std::int32_t, CannedProcess> deep;
    deep[100] = {1, childLinkEpoch, {"claude"}, {}};
    const auto chain = [&](int between) {
        deep.erase(deep.upper_bound(100), deep.end());
        std::int32_t below = 100;
        for (int index = 0; index < between; ++index) {
            deep[1000 + index] = {below, childLinkEpoch, {"sh"}, {}};
            below = 1000 + index;
        }
        deep[5000] = {below, childLinkEpoch, {"claude", "-p"}, childStamp("100")};
        return printChildParent(5000, false, cannedFacts(deep)).has_value();
    };
    EXPECT_TRUE(chain(63));
    EXPECT_FALSE(chain(64));
}

TEST(ClaudeChildLinkTest, CodexExecChildrenPassOnlyThroughExecRuns) {
    std::map<std::int32_t, CannedProcess> table;
    table[100] = {1, childLinkEpoch, {"claude"}, {}};
    table[200] = {100, childLinkEpoch, {"bash", "-c", "codex e hi"}, {}};
    table[300] = {200, childLinkEpoch, {"codex", "e", "hi"}, {}};
    table[400] = {300, childLinkEpoch, {"codex", "exec", "inner"}, childStamp("100")};
    EXPECT_EQ(codexExecParent(400, cannedFacts(table)),
              (Parent{"S1", {100, childLinkEpoch}, {400, childLinkEpoch}}));
    table[300].argv = {"codex"};
    EXPECT_EQ(codexExecParent(400, cannedFacts(table)), std::nullopt);
}

TEST(ClaudeChildLinkTest, ParkedJobsNeedOneParkingEntryRegisteredInTime) {
    std::map<std::int32_t, CannedProcess> table;
    table[100] = {1, childLinkEpoch, {"claude"}, {}};
    table[200] = {1, childLinkEpoch, {"claude", "--resume", "S1", "--fork-session"}, {}};
    RegistryEntry parent{100, "S1", childLinkEpoch - 900ms, "job-1"};
    RegistryEntry job{200, "J1", childLinkEpoch, std::nullopt, "job-1"};
    const auto facts = cannedFacts(table);
    const Parent expected{"S1", {100, childLinkEpoch}, {200, childLinkEpoch}};
    EXPECT_EQ(parkedJobParent("job-1", 200, childLinkEpoch, {parent, job}, facts), expected);
    EXPECT_EQ(parkedJobReading(200, "J1", {parent, job}, facts),
              (ParkedJobReading{ParkedJobReading::Kind::parked, "job-1", expected}));
    EXPECT_EQ(parkedJobReading(200, "other", {parent, job}, facts),
              ParkedJobReading{ParkedJobReading::Kind::unregistered});

    // Registered 1.1 s before its process started: the file is an earlier process's.
    RegistryEntry early = parent;
    early.startedAt = childLinkEpoch - 1100ms;
    EXPECT_EQ(parkedJobParent("job-1", 200, std::nullopt, {early}, facts), std::nullopt);
    EXPECT_EQ(parkedJobParent("job-1", 200, childLinkEpoch - 1100ms, {parent}, facts), std::nullopt);
    EXPECT_EQ(parkedJobReading(200, "J1", {early, job}, facts),
              ParkedJobReading{ParkedJobReading::Kind::notParked});

    // Two sessions naming one job prove nothing.
    RegistryEntry twin{150, "S2", std::nullopt, "job-1"};
    EXPECT_EQ(parkedJobParent("job-1", 200, std::nullopt, {parent, twin}, facts), std::nullopt);
    // The job must resume a fork of that very session.
    EXPECT_EQ(parkedJobParent("job-1", 100, std::nullopt, {parent}, facts), std::nullopt);

    EXPECT_TRUE(isUnclaimedSpare(300, std::nullopt, {RegistryEntry{300, "X", std::nullopt, {}, {}, true}}));
    EXPECT_FALSE(isUnclaimedSpare(300, "Y", {RegistryEntry{300, "X", std::nullopt, {}, {}, true}}));
    EXPECT_FALSE(isUnclaimedSpare(300, std::nullopt, {RegistryEntry{300, "X"}}));
}

} // namespace
} // namespace vidav
