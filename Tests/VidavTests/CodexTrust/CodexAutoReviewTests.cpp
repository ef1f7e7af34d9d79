#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

std::string turnContext(std::string_view reviewer) {
    std::string payload = R"({"cwd":"/w","model":"gpt-5")";
    if (!reviewer.empty())
        payload += R"(,"approvals_reviewer":")" + std::string(reviewer) + "\"";
    return R"({"timestamp":"2026-12-01T09:00:00Z","type":"turn_context","payload":)" + payload + "}}\n";
}

std::string messageLine(std::size_t bytes) {
    const std::string head = R"({"type":"response_item","payload":{"text":")";
    const std::string tail = "\"}}\n";
    return head +
           std::string(bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0, 'x') + tail;
}

TEST(CodexAutoReviewTests, TheConfigurationNamesTheReviewer) {
    struct Case {
        const char* why;
        std::string text;
        bool enabled;
    };
    const std::string autoTop = "approvals_reviewer = \"auto_review\"\n";
    const Case cases[] = {
        {"top level", "approvals_reviewer = \"guardian_subagent\"\n", true},
        {"quoted with a comment", "approvals_reviewer = 'auto_review' # on\n", true},
        {"the user", "approvals_reviewer = \"user\"\n", false},
        {"only in a table", "[profiles.x]\napprovals_reviewer = \"guardian_subagent\"\n", false},
        {"the profile says user", autoTop + "profile = \"x\"\n[profiles.x]\napprovals_reviewer = \"user\"\n",
         false},
        {"a profile without one", autoTop + "profile = \"x\"\n[profiles.x]\nmodel = \"o3\"\n", true},
        {"a quoted profile table",
         "profile = \"x\"\n[profiles.\"x\"]\napprovals_reviewer = \"guardian_subagent\"\n", true},
        {"another profile", "profile = \"y\"\n[profiles.x]\napprovals_reviewer = \"guardian_subagent\"\n",
         false},
        {"an array of tables keeps the top level", "[[hooks]]\n" + autoTop, true},
        {"the later line", autoTop + "approvals_reviewer = \"user\"\n", false},
        {"empty", "", false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(CodexPermissionRules::configEnablesAutoReview(row.text), row.enabled) << row.why;
}

TEST(CodexAutoReviewTests, PayloadThenTranscriptThenConfiguration) {
    testing::TemporaryDirectory folder("vidav-auto-review");
    const fs::path config = folder.path() / "config.toml";
    const fs::path transcript = folder.path() / "rollout.jsonl";
    testing::writeFile(config, "approvals_reviewer = \"guardian_subagent\"\n");
    testing::writeFile(transcript, turnContext("guardian_subagent") + messageLine(200) + turnContext("user") +
                                       messageLine(100));
    using Lookup = CodexPermissionRules::ReviewerLookup;
    const std::string missing = (folder.path() / "none").string();
    EXPECT_TRUE(CodexPermissionRules::autoReviewDecides(Lookup{" 'Auto_Review' ", transcript, config}));
    EXPECT_FALSE(CodexPermissionRules::autoReviewDecides(Lookup{"user", std::nullopt, config}));
    EXPECT_FALSE(CodexPermissionRules::autoReviewDecides(Lookup{std::nullopt, transcript, config}))
        << "the last turn context says user";
    testing::writeFile(transcript, turnContext("guardian_subagent") + turnContext("") + messageLine(100));
    EXPECT_TRUE(CodexPermissionRules::autoReviewDecides(Lookup{std::nullopt, transcript, config}))
        << "a turn context without a reviewer leaves it to config.toml";
    EXPECT_FALSE(CodexPermissionRules::autoReviewDecides(Lookup{std::nullopt, transcript, missing}));
    EXPECT_TRUE(CodexPermissionRules::autoReviewDecides(Lookup{std::nullopt, missing, config}));

    const auto lookup = CodexPermissionRules::reviewerLookup(
        *HookEvent::from(
            R"({"hook_event_name":"PermissionRequest","_source":"codex","approvals_reviewer":"  ",)"
            R"("approvalsReviewer":" guardian_subagent ","transcript_path":" /t.jsonl "})"),
        "/h");
    EXPECT_EQ(lookup, (Lookup{"guardian_subagent", "/t.jsonl", "/h/config.toml"}));
    EXPECT_FALSE(
        CodexPermissionRules::reviewerLookup(
            *HookEvent::from(R"({"hook_event_name":"PermissionRequest","approvals_reviewer":"auto_review"})"),
            "/h")
            .has_value());
}

TEST(CodexAutoReviewTests, TheTranscriptIsReadBackwardsWithinItsBounds) {
    testing::TemporaryDirectory folder("vidav-auto-review");
    const fs::path transcript = folder.path() / "rollout.jsonl";
    const auto reviewer = [&](std::uint64_t cap, std::uint64_t chunk, std::size_t lineCap,
                              std::size_t* mostHeld = nullptr) {
        return CodexPermissionRules::latestTurnReviewer(transcript, cap, chunk, lineCap,
                                                        [&](std::size_t held) {
                                                            if (mostHeld)
                                                                *mostHeld = std::max(*mostHeld, held);
                                                        });
    };
    constexpr std::uint64_t MiB = 1'048'576;

    // The last one wins; a later one over the line cap is passed over.
    std::string overCap = turnContext("user");
    overCap.insert(overCap.find("\"cwd\""), R"("pad":")" + std::string(5000, 'p') + "\",");
    testing::writeFile(transcript,
                       turnContext("auto_review") + messageLine(300) + overCap + messageLine(300));
    EXPECT_EQ(reviewer(MiB, 64, 4096), "auto_review");
    EXPECT_EQ(reviewer(MiB, MiB, MiB), "user");

    // A line split across two 1 MiB chunks is found whole.
    const std::string context = turnContext("guardian_subagent");
    const std::string after = messageLine(MiB - context.size() / 2);
    testing::writeFile(transcript, messageLine(MiB) + context + after);
    std::size_t mostHeld = 0;
    EXPECT_EQ(reviewer(64 * MiB, MiB, MiB, &mostHeld), "guardian_subagent");
    EXPECT_LE(mostHeld, MiB + context.size());

    // Nothing before the floor is read, and a line cut by it is not parsed.
    const std::string early = turnContext("auto_review");
    testing::writeFile(transcript, early + messageLine(4000));
    EXPECT_EQ(reviewer(5000, 512, 4096), "auto_review");
    EXPECT_EQ(reviewer(4000, 512, 4096), std::nullopt);
    EXPECT_EQ(reviewer(4000 + early.size() - 10, 512, 4096), std::nullopt);
    EXPECT_EQ(reviewer(0, 512, 4096), std::nullopt);

    // A FIFO named as the transcript answers at once.
    const fs::path fifo = folder.path() / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CodexPermissionRules::latestTurnReviewer(fifo, 64 * MiB, MiB, MiB), std::nullopt);
}

TEST(CodexAutoReviewTests, ARealCodexRolloutNamesItsReviewer) {
    const fs::path rollout =
        fs::path(testing::paths::ownFixtures) / "CodexRollouts/auto-review-rollout.jsonl";
    const auto reviewer = CodexPermissionRules::latestTurnReviewer(
        rollout, CodexPermissionRules::kTranscriptCapBytes, CodexPermissionRules::kTranscriptChunkBytes,
        CodexPermissionRules::kTranscriptLineCapBytes);
    EXPECT_EQ(reviewer, "auto_review");
    // Chunks smaller than its lines still find it.
    EXPECT_EQ(CodexPermissionRules::latestTurnReviewer(rollout, CodexPermissionRules::kTranscriptCapBytes, 97,
                                                       CodexPermissionRules::kTranscriptLineCapBytes),
              "auto_review");
    EXPECT_TRUE(
        CodexPermissionRules::autoReviewDecides({std::nullopt, rollout.string(), "/nowhere/config.toml"}));
}

TEST(CodexAutoReviewTests, TheConfigurationVerdictIsKeptWhileTheFileIsUnchanged) {
    testing::TemporaryDirectory folder("vidav-auto-review");
    const fs::path config = folder.path() / "config.toml";
    testing::writeFile(config, "approvals_reviewer = \"auto_review\"\n");
    struct stat first {};
    ::stat(config.c_str(), &first);
    EXPECT_TRUE(CodexPermissionRules::autoReviewEnabled(config));
    // Same size, same modification time: the cached verdict stands.
    testing::writeFile(config, "approvals_reviewer = \"user_review\"\n");
    const timespec times[2] = {{0, UTIME_OMIT}, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, config.c_str(), times, 0), 0);
    EXPECT_TRUE(CodexPermissionRules::autoReviewEnabled(config));
    // A reader passed in bypasses the cache.
    EXPECT_FALSE(CodexPermissionRules::autoReviewEnabled(config, [](const std::string&) {
        return std::optional<std::string>("approvals_reviewer = \"user\"");
    }));
    testing::writeFile(config, "approvals_reviewer = \"user\"\n");
    EXPECT_FALSE(CodexPermissionRules::autoReviewEnabled(config)) << "a new size is read again";
    EXPECT_FALSE(CodexPermissionRules::autoReviewEnabled(folder.path() / "missing.toml"));
}

} // namespace
} // namespace vidav
