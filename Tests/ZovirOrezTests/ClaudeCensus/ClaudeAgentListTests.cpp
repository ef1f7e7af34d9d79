#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"

#include "Tests/Common/TestPaths.h"
#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(ClaudeAgentList, CleanNameFoldsBlanksAndControlsAndCutsLongNames) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\x07 ", std::nullopt},
        {"fix tests", "fix tests"},
        {"  fix\t\ttests \n now ", "fix tests now"},
        {"bell\x07inside", "bell inside"},
        {"no\u00A0break", "no break"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ClaudeAgentList::cleanName(name), expected) << name.value_or("<absent>");

    // Cut by characters, never inside one: 159 letters and an accented e made of two code points.
    const std::string longName = std::string(159, 'a') + "e\u0301" + "tail";
    EXPECT_EQ(ClaudeAgentList::cleanName(longName), std::string(159, 'a') + "e\u0301");
    // A blank the cut leaves at the end stays: the name was longer than it shows.
    EXPECT_EQ(ClaudeAgentList::cleanName(std::string(159, 'a') + " tail"), std::string(159, 'a') + " ");
}

using Activity = ClaudeAgentList::Activity;
using Record = ClaudeAgentList::Record;
using JobState = ClaudeAgentList::BackgroundJobState;

const char* const sessionId = "6f1c0a44-2b1e-4a53-9d0e-1b2c3d4e5f60";

Record onlyRecord(std::string_view rowJSON) {
    const auto snapshot = ClaudeAgentList::decode("[" + std::string(rowJSON) + "]");
    EXPECT_TRUE(snapshot.has_value()) << rowJSON;
    if (!snapshot || snapshot->records.size() != 1) {
        ADD_FAILURE() << "no single record from " << rowJSON;
        return {};
    }
    return snapshot->records.front();
}

TEST(ClaudeAgentList, DecodeRejectsOnlyTextThatIsNotAnArray) {
    EXPECT_EQ(ClaudeAgentList::decode("[]"), (ClaudeAgentList::Snapshot{{}, true}));
    EXPECT_EQ(ClaudeAgentList::decode("{\"sessionId\":\"a\"}"),
              std::unexpected(ClaudeAgentList::DecodeError::expectedArray));
    EXPECT_EQ(ClaudeAgentList::decode("no json"), std::unexpected(ClaudeAgentList::DecodeError::notJSON));
    EXPECT_EQ(ClaudeAgentList::decode(""), std::unexpected(ClaudeAgentList::DecodeError::notJSON));

    // Rows that are not objects, or that name no agent, are skipped and make the snapshot incomplete.
    const auto mixed = ClaudeAgentList::decode(
        R"([7, {"sessionId":"s1","status":"busy"}, {"name":"x","status":"idle"}, {"pid":12}, null])");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->records.size(), 1u);
    EXPECT_EQ(mixed->records[0].sessionID, "s1");
    EXPECT_FALSE(mixed->isComplete);
}

TEST(ClaudeAgentList, RowFieldsFollowTheValueRules) {
    struct Case {
        const char* row;
        std::optional<std::int32_t> pid;
        std::optional<std::string> sessionID;
    };
    const std::vector<Case> cases{
        {R"({"id":"j","pid":4242})", 4242, std::nullopt},
        {R"({"id":"j","pid":2147483647})", 2147483647, std::nullopt},
        {R"({"id":"j","pid":2147483648})", std::nullopt, std::nullopt},
        {R"({"id":"j","pid":"4242"})", std::nullopt, std::nullopt},
        {R"({"id":"j","pid":42.5})", std::nullopt, std::nullopt},
        {R"({"id":"j","pid":42.0})", 42, std::nullopt},
        {R"({"id":"j","pid":0})", std::nullopt, std::nullopt},
        {R"({"id":"j","pid":-3})", std::nullopt, std::nullopt},
        {R"({"id":"j","pid":true})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":"abc "})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":" abc"})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":"a\u0007b"})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":""})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":7})", std::nullopt, std::nullopt},
        {R"({"id":"j","sessionId":"abc"})", std::nullopt, "abc"},
    };
    for (const Case& c : cases) {
        const Record record = onlyRecord(c.row);
        EXPECT_EQ(record.pid, c.pid) << c.row;
        EXPECT_EQ(record.sessionID, c.sessionID) << c.row;
    }

    const Record full = onlyRecord(
        R"({"sessionId":"s","id":"bg1","pid":9,"cwd":"/w","startedAt":1700000000250,"name":" a\t\tb ",
            "kind":"interactive","status":"busy"})");
    EXPECT_EQ(full.backgroundID, "bg1");
    EXPECT_EQ(full.cwd, "/w");
    EXPECT_EQ(full.startedAt, TimePoint(std::chrono::milliseconds(1700000000250)));
    EXPECT_EQ(full.name, "a b");
    EXPECT_EQ(full.kind, "interactive");
    // A start time must be a positive finite number of milliseconds; text is not read.
    EXPECT_EQ(onlyRecord(R"({"id":"j","startedAt":"1700000000000"})").startedAt, std::nullopt);
    EXPECT_EQ(onlyRecord(R"({"id":"j","startedAt":0})").startedAt, std::nullopt);
    // A start past what a time point holds (the year 2262) is absent, so the card key is the same as
    // without one rather than one made from a time that wrapped round into the past.
    for (const char* row : {R"({"sessionId":"s","pid":42,"startedAt":1e300})",
                            R"({"sessionId":"s","pid":42,"startedAt":9300000000000})",
                            R"({"sessionId":"s","pid":42,"startedAt":-1e300})"}) {
        EXPECT_EQ(onlyRecord(row).startedAt, std::nullopt) << row;
        EXPECT_EQ(onlyRecord(row).identity("/home/u/.claude"),
                  onlyRecord(R"({"sessionId":"s","pid":42})").identity("/home/u/.claude"))
            << row;
    }
    // A name of blanks only is absent; a name that is not a string too.
    EXPECT_EQ(onlyRecord(R"({"id":"j","name":" \t "})").name, std::nullopt);
    EXPECT_EQ(onlyRecord(R"({"id":"j","name":5})").name, std::nullopt);
    const Record longName = onlyRecord(R"({"id":"j","name":"\tfix\n\n)" + std::string(300, 'x') + "\"}");
    EXPECT_EQ(longName.name, "fix " + std::string(156, 'x'));
}

TEST(ClaudeAgentList, ActivityComesFromTheStateWordOfTheRowsKind) {
    struct Case {
        const char* row;
        Activity activity;
        bool processWaiting;
    };
    const std::vector<Case> cases{
        {R"({"id":"j"})", Activity::unknown, false},
        {R"({"id":"j","status":"busy"})", Activity::working, false},
        {R"({"id":"j","status":"Busy"})", Activity::unknown, false},
        {R"({"id":"j","status":"working"})", Activity::unknown, false},
        {R"({"id":"j","status":"waiting"})", Activity::waiting, true},
        {R"({"id":"j","status":"blocked"})", Activity::waiting, false},
        {R"({"id":"j","status":"idle"})", Activity::idle, false},
        {R"({"id":"j","status":"done"})", Activity::idle, false},
        {R"({"id":"j","status":"failed"})", Activity::idle, false},
        {R"({"id":"j","status":"stopped"})", Activity::idle, false},
        {R"({"id":"j","status":"napping"})", Activity::unknown, false},
        {R"({"id":"j","kind":"interactive","status":"busy"})", Activity::working, false},
        // A background job's own "state" decides; its "status" only says whether its process waits.
        {R"({"id":"j","kind":"background","state":"busy"})", Activity::unknown, false},
        {R"({"id":"j","kind":"background","state":"working","status":"waiting"})", Activity::working, true},
        {R"({"id":"j","kind":"background","status":"idle"})", Activity::unknown, false},
        {R"({"id":"j","kind":"background","state":"blocked"})", Activity::waiting, false},
        {R"({"id":"j","kind":"background","state":"done","status":"busy"})", Activity::idle, false},
    };
    for (const Case& c : cases) {
        const Record record = onlyRecord(c.row);
        EXPECT_EQ(record.activity, c.activity) << c.row;
        EXPECT_EQ(record.processWaiting, c.processWaiting) << c.row;
    }
}

TEST(ClaudeAgentList, CardKeysAreTheDigestOfProfileAndSeed) {
    // Expected digests: printf '%s\0%s' "$profile" "$seed" | sha256sum
    const Record session =
        onlyRecord(std::string(R"({"sessionId":")") + sessionId + R"(","id":"bg_7f3a","pid":1})");
    EXPECT_EQ(session.identity("/home/u/.claude"),
              "claude-list:3db84b6fd38fa5d48d6de8088b90b1af99ffd32b70fc352e3162b41edb48a00e");
    EXPECT_EQ(session.identity("/home/u/.claude-work"),
              "claude-list:4c1e76854f2fd685cf7eddefe49dd88381601e0f5e9d59cb5bac1a7369c54dcb");
    EXPECT_EQ(onlyRecord(std::string(R"({"sessionId":")") + sessionId + "\"}").identity("/home/u/.claude"),
              session.identity("/home/u/.claude"));

    EXPECT_EQ(
        onlyRecord(R"({"id":"bg_7f3a","pid":4242,"startedAt":1700000000000})").identity("/home/u/.claude"),
        "claude-list:f65070b331300ddc425a951885dbff41208f2f4890be63b45fc4708bff20d4f4");
    // A process seed writes whole seconds with ".0" and fractions in their shortest form.
    EXPECT_EQ(onlyRecord(R"({"pid":4242,"startedAt":1700000000000})").identity("/home/u/.claude"),
              "claude-list:a2860e18eda699b506c091082b256f31dc07e3d4a93201806e53975f7a37ac51");
    EXPECT_EQ(onlyRecord(R"({"pid":4242,"startedAt":1700000000250})").identity("/home/u/.claude"),
              "claude-list:e6dfc4a41bf860f66b68c0fdead969c94ed53d8d121c2c77aa8363b5bec46aba");
    EXPECT_EQ(ClaudeAgentList::secondsText(TimePoint(std::chrono::seconds(1700000000))), "1700000000.0");
    EXPECT_EQ(ClaudeAgentList::secondsText(TimePoint(std::chrono::milliseconds(1700000000125))),
              "1700000000.125");
    EXPECT_EQ(Record{}.identity("/p"), std::nullopt);
}

TEST(ClaudeAgentList, IdentitiesMatchBySessionThenJobThenProcess) {
    using Identity = ClaudeAgentList::Identity;
    const TimePoint start(std::chrono::seconds(1700000000));
    struct Case {
        Identity stored;
        Identity fresh;
        bool matches;
    };
    const std::vector<Case> cases{
        {{"/p", "s", std::nullopt, 1, start}, {"/p", "s", std::nullopt, 2, start}, true},
        {{"/p", "s", "b", 1, start}, {"/p", "t", "b", 1, start}, false},
        {{"/p", std::nullopt, "b", 1, start}, {"/p", "s", "b", 2, std::nullopt}, true},
        {{"/p", "s", std::nullopt, 1, start}, {"/q", "s", std::nullopt, 1, start}, false},
        {{"/p", std::nullopt, std::nullopt, 1, start}, {"/p", "s", std::nullopt, 1, start}, true},
        {{"/p", std::nullopt, std::nullopt, 1, start}, {"/p", "s", std::nullopt, 1, std::nullopt}, false},
        // Without ids the stored side must carry both pid and start time.
        {{"/p", std::nullopt, std::nullopt, 1, std::nullopt},
         {"/p", std::nullopt, std::nullopt, 1, start},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored.matches(c.fresh), c.matches)
            << c.stored.toJSON().dump() << " vs " << c.fresh.toJSON().dump();

    const Record row = onlyRecord(R"({"sessionId":"s","pid":3,"startedAt":1700000000000})");
    EXPECT_EQ(row.identifiers("/p"), (Identity{"/p", "s", std::nullopt, 3, start}));
}

TEST(ClaudeAgentList, DormantBackgroundJobsRest) {
    const auto snapshot = ClaudeAgentList::decode(R"([
        {"id":"quiet","kind":"background","state":"blocked"},
        {"id":"first","kind":"background","state":"blocked"},
        {"id":"asks","kind":"background","state":"blocked"},
        {"id":"broken","kind":"background","state":"blocked"},
        {"id":"procwait","kind":"background","state":"blocked","status":"waiting"},
        {"sessionId":"interactive","status":"waiting"}])");
    ASSERT_TRUE(snapshot);
    std::vector<std::string> asked;
    const std::map<std::string, std::string> files{
        {"quiet", R"({"tempo":"blocked"})"},
        {"first", R"({"tempo":"blocked","needs":"send a prompt to start"})"},
        {"asks", R"({"tempo":"blocked","needs":"permission for Bash"})"},
        {"broken", "not json"},
    };
    const auto rested = snapshot->restingDormantJobs([&](const std::string& id) -> std::optional<JobState> {
        asked.push_back(id);
        const auto file = files.find(id);
        return file == files.end() ? std::nullopt : JobState::decode(file->second);
    });
    std::vector<Activity> activities;
    for (const Record& record : rested.records)
        activities.push_back(record.activity);
    EXPECT_EQ(activities, (std::vector<Activity>{Activity::idle, Activity::idle, Activity::waiting,
                                                 Activity::waiting, Activity::waiting, Activity::waiting}));
    EXPECT_EQ(asked, (std::vector<std::string>{"quiet", "first", "asks", "broken"}));
    EXPECT_EQ(rested.isComplete, snapshot->isComplete);

    struct Case {
        const char* file;
        std::optional<JobState> state;
    };
    const std::vector<Case> cases{
        {R"({"tempo":"blocked","needs":null})", JobState{"blocked", false, true}},
        {R"({"tempo":"blocked","needs":""})", JobState{"blocked", false, true}},
        {R"({"needs":7})", JobState{std::nullopt, false, false}},
        {R"({"tempo":" blocked","needs":{}})", JobState{std::nullopt, false, false}},
        {R"({"needs":"login required \u2014 run /login"})", JobState{std::nullopt, false, false}},
        {"[]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobState::decode(c.file), c.state) << c.file;
}

TEST(ClaudeAgentList, ABlockedBackgroundJobThatNeedsALoginKeepsWaiting) {
    // Written by a real `claude --bg` job started offline (Tests/Fixtures/claude-code/background-job).
    const std::filesystem::path folder =
        std::filesystem::path(testing::paths::ownFixtures) / "claude-code/background-job";
    const auto snapshot = ClaudeAgentList::decode(testing::readFile(folder / "agents.json"));
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->records.size(), 1u);
    const Record& job = snapshot->records[0];
    EXPECT_TRUE(snapshot->isComplete);
    EXPECT_EQ(job.kind, "background");
    EXPECT_EQ(job.activity, Activity::waiting);
    EXPECT_FALSE(job.processWaiting);
    EXPECT_EQ(job.name, "say hi");
    ASSERT_TRUE(job.backgroundID && job.sessionID && job.pid && job.startedAt);

    const auto state = JobState::decode(testing::readFile(folder / "state.json"));
    EXPECT_EQ(state, (JobState{"blocked", false, false}));
    EXPECT_FALSE(ClaudeAgentList::isDormant(job, state));
    const auto rested = snapshot->restingDormantJobs([&](const std::string& id) -> std::optional<JobState> {
        EXPECT_EQ(id, *job.backgroundID);
        return state;
    });
    EXPECT_EQ(rested, *snapshot);

    // Its registry file names the same process, session and job.
    const auto entry = ClaudeChildLink::RegistryEntry::decode(testing::readFile(folder / "registry.json"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pid, *job.pid);
    EXPECT_EQ(entry->sessionID, *job.sessionID);
    EXPECT_EQ(entry->jobID, *job.backgroundID);
    EXPECT_EQ(entry->startedAt, job.startedAt);
    EXPECT_FALSE(entry->spare);
}

TEST(ClaudeAgentList, TerminalWitnessNeedsADeviceAndATerminalName) {
    const std::map<std::string, std::string> tmuxOnly{{"TMUX", "/tmp/tmux-1/default,1,0"}, {"HOME", "/h"}};
    EXPECT_EQ(ClaudeAgentList::terminalWitness(7, std::nullopt, "pts/3", tmuxOnly), std::nullopt);

    auto named = tmuxOnly;
    named["TERM_PROGRAM"] = "tmux";
    named["TMUX_PANE"] = "";
    named["SUPERSET_PANE_ID"] = "p2";
    const TimePoint start(std::chrono::seconds(1700000000));
    const auto witness = ClaudeAgentList::terminalWitness(7, start, "pts/3", named);
    ASSERT_TRUE(witness);
    EXPECT_EQ(*witness, (ClaudeAgentList::TerminalWitness{7,
                                                          start,
                                                          "/dev/pts/3",
                                                          {{"SUPERSET_PANE_ID", "p2"},
                                                           {"TERM_PROGRAM", "tmux"},
                                                           {"TMUX", "/tmp/tmux-1/default,1,0"}}}));

    EXPECT_EQ(ClaudeAgentList::terminalWitness(7, start, "??", named), std::nullopt);
    EXPECT_EQ(ClaudeAgentList::terminalWitness(7, start, std::nullopt, named), std::nullopt);
    EXPECT_EQ(ClaudeAgentList::terminalWitness(0, start, "pts/3", named), std::nullopt);
    EXPECT_EQ(ClaudeAgentList::terminalWitness(7, start, "pts/3", std::nullopt), std::nullopt);
    EXPECT_EQ(ClaudeAgentList::terminalWitnessKeys.size(), 23u);
}

} // namespace
} // namespace vidav
