#include "ZovirOrez/Codex/CodexRolloutReaders.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

TEST(CodexRolloutReadersTest, FirstLineFacts) {
    testing::TemporaryDirectory folder;
    const struct {
        const char* name;
        std::string firstLine;
        std::optional<std::string> originator;
        std::optional<std::string> cwd;
        std::optional<CodexRolloutReaders::Meta> meta;
    } cases[] = {
        {"a session meta",
         R"({"type":"session_meta","payload":{"originator":"codex_exec","cwd":"/w","source":"exec","thread_source":"user"}})",
         "codex_exec", "/w", CodexRolloutReaders::Meta{"/w", {}}},
        {"another record first", R"({"type":"turn_context","payload":{"cwd":"/w"}})", std::nullopt, "/w",
         CodexRolloutReaders::Meta{"/w", {}}},
        {"no cwd", R"({"type":"session_meta","payload":{"source":"sub_agent"}})", std::nullopt, std::nullopt,
         CodexRolloutReaders::Meta{std::nullopt, CodexThreadKind::internalBecause("sub_agent")}},
        {"a helper",
         R"({"type":"session_meta","payload":{"cwd":"/w","source":{"subagent":{"thread_spawn":{"parent_thread_id":"p","agent_role":"explorer"}}}}})",
         std::nullopt, "/w",
         CodexRolloutReaders::Meta{"/w", CodexThreadKind::helperOf({"p", "explorer", std::nullopt})}},
        {"no payload object", R"({"type":"session_meta","payload":"x"})", std::nullopt, std::nullopt,
         std::nullopt},
        {"not JSON", "session_meta", std::nullopt, std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const fs::path path = folder.path() / "rollout.jsonl";
        testing::writeFile(path,
                           each.firstLine.empty() ? "" : each.firstLine + "\n{\"type\":\"event_msg\"}\n");
        EXPECT_EQ(CodexRolloutReaders::originator(path.string()), each.originator);
        EXPECT_EQ(CodexRolloutReaders::sessionCwd(path.string()), each.cwd);
        EXPECT_EQ(CodexRolloutReaders::meta(path.string()), each.meta);
    }
}

TEST(CodexRolloutReadersTest, TheLatestTerminalTurnCountsByTimeNotByPlace) {
    const std::string text =
        R"({"timestamp":"2026-12-17T10:00:05.120Z","type":"event_msg","payload":{"type":"task_complete"}})"
        "\n"
        R"({"timestamp":"2026-12-17T10:00:02Z","type":"event_msg","payload":{"type":"turn_aborted"}})"
        "\n"
        R"({"type":"event_msg","payload":{"type":"turn_failed","timestamp":"2026-12-17T11:00:00Z"}})"
        "\n"
        R"({"timestamp":"2026-12-17T12:00:00Z","type":"response_item","payload":{"type":"task_complete"}})"
        "\n"
        R"({"timestamp":"2026-12-17T12:00:00Z","type":"event_msg","payload":{"type":"task_started"}})"
        "\n";
    EXPECT_EQ(CodexRolloutReaders::latestTerminalTurnTimestamp(text),
              parseISO8601("2026-12-17T10:00:05.120Z"));
    EXPECT_EQ(
        CodexRolloutReaders::latestTerminalTurnTimestamp(
            R"({"timestamp":"2026-12-17T10:00:09Z","type":"event_msg","payload":{"type":"turn_failed"}})"),
        parseISO8601("2026-12-17T10:00:09Z"));
    EXPECT_EQ(CodexRolloutReaders::latestTerminalTurnTimestamp("not json\n"), std::nullopt);
}

class CodexDayFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local time five hours behind UTC: the local date is the day before the UTC one.
        ::setenv("TZ", "EST5", 1);
        ::tzset();
    }

    fs::path rollout(const std::string& day, const std::string& name) {
        const fs::path path = base / day / name;
        fs::create_directories(path.parent_path());
        testing::writeFile(path, "{}\n");
        return path;
    }

    /// Applies the restored zone once the variable below is back.
    struct ZoneReset {
        ~ZoneReset() { ::tzset(); }
    } zoneReset;
    testing::ScopedVariable timeZone{"TZ"};
    testing::TemporaryDirectory folder;
    fs::path base = folder.path() / "sessions";
    // 2026-03-01 02:00 UTC is 2026-02-28 21:00 in the test's time zone.
    TimePoint now = *parseISO8601("2026-03-01T02:00:00Z");
};

TEST_F(CodexDayFoldersTest, SevenLocalDaysTodayFirst) {
    rollout("2026/03/01", "rollout-utc-day.jsonl");
    rollout("2026/02/21", "rollout-eight-days.jsonl");
    const std::vector<std::string> days{"2026/02/28", "2026/02/27", "2026/02/26", "2026/02/25",
                                        "2026/02/24", "2026/02/23", "2026/02/22"};
    std::vector<std::string> expected;
    for (const std::string& day : days)
        expected.push_back(rollout(day, "rollout-" + day.substr(8) + ".jsonl").string());
    EXPECT_EQ(CodexRolloutReaders::findRecentSessions(base.string(), std::nullopt, now), expected);
    EXPECT_TRUE(CodexRolloutReaders::findRecentSessions((folder.path() / "none").string(), std::nullopt, now)
                    .empty());
}

TEST_F(CodexDayFoldersTest, TwentyNamesPerFolderInDescendingOrder) {
    for (int index = 10; index < 35; ++index)
        rollout("2026/02/28", "rollout-" + std::to_string(index) + ".jsonl");
    rollout("2026/02/28", "notes.txt");
    const auto found = CodexRolloutReaders::findRecentSessions(base.string(), std::nullopt, now);
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(fs::path(found.front()).filename(), "rollout-34.jsonl");
    EXPECT_EQ(fs::path(found.back()).filename(), "rollout-15.jsonl");
}

TEST_F(CodexDayFoldersTest, AfterLeavesTenSecondsAndTakesUnreadableTimes) {
    const TimePoint after = *parseISO8601("2026-02-28T12:00:00Z");
    const auto touched = [&](const std::string& name, TimePoint modified) {
        const fs::path path = rollout("2026/02/28", name);
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(modified));
        return path.string();
    };
    const std::string kept = touched("rollout-b.jsonl", after - std::chrono::seconds(5));
    touched("rollout-a.jsonl", after - std::chrono::seconds(11));
    // A link to nowhere has no attributes to read: it is taken.
    const fs::path dangling = base / "2026/02/28/rollout-c.jsonl";
    fs::create_symlink(folder.path() / "gone", dangling);
    EXPECT_EQ(CodexRolloutReaders::scanDayFolders({(base / "2026/02/28").string()}, after),
              (std::vector<std::string>{dangling.string(), kept}));
}

} // namespace
} // namespace vidav
