// Attaching to a real Codex rollout (Codex 0.177.3, cut after its permission call, before the answer):
// the seed from the rollout's end and the gate that keeps permission asks to the desktop app's rollouts.
// The desktop cases edit the first line's "originator" to "Codex Desktop"; the real one is "codex_exec".
#include "TailerHarness.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::appendFromChild;
using testing::TailerHarness;

constexpr std::string_view seedCallId = "call_84689e093a30";

std::vector<std::string> seedFixtureLines() {
    const std::string rollout =
        testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / "codex/permissions.jsonl");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end = 0; (end = rollout.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(rollout.substr(start, end - start + 1));
    return lines;
}

/// The rollout up to its open permission call (the first 11 lines), with the originator given.
std::string seedRolloutPrefix(std::string_view originator) {
    const auto lines = seedFixtureLines();
    std::string prefix;
    for (std::size_t k = 0; k < 11; ++k)
        prefix += lines[k];
    const std::string real = R"("originator":"codex_exec")";
    const auto at = prefix.find(real);
    EXPECT_NE(at, std::string::npos);
    prefix.replace(at, real.size(), R"("originator":")" + std::string(originator) + "\"");
    return prefix;
}

/// The line in which Codex answered the call.
std::string seedAnswerLine() {
    return seedFixtureLines()[11];
}

void setModificationTime(const std::filesystem::path& path, TimePoint time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec times[2] = {
        {seconds.count(), 0},
        {seconds.count(),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::optional<CodexPermissionAskSignal>
seedPermissionSignal(const std::vector<ConversationTailDelta>& records) {
    std::optional<CodexPermissionAskSignal> signal;
    for (const auto& record : records)
        if (record.codexPermissionAsk)
            signal = record.codexPermissionAsk;
    return signal;
}

TEST(JSONLTailerCodexSeedTest, OnlyAFreshDesktopRolloutReportsItsOpenAsk) {
    const CodexPermissionAsk ask{.callId = std::string(seedCallId), .kinds = {CodexPermissionKind::network}};
    struct Case {
        std::string_view originator;
        std::chrono::seconds age;
        bool reported;
        bool carried;
    };
    for (const Case& c : {Case{"Codex Desktop", std::chrono::seconds(1799), true, true},
                          Case{"Codex Desktop", std::chrono::seconds(1800), false, true},
                          Case{"codex_work_desktop", std::chrono::seconds(10), true, true},
                          Case{"codex_exec", std::chrono::seconds(1799), false, false}}) {
        SCOPED_TRACE(std::string(c.originator) + " " + std::to_string(c.age.count()));
        TailerHarness harness;
        const auto file = harness.path("rollout.jsonl");
        testing::writeFile(file, seedRolloutPrefix(c.originator));
        setModificationTime(file, harness.clock.now() - c.age);
        harness.attach("codex", file, true);

        auto records = harness.settle();
        if (c.reported) {
            ASSERT_EQ(records.size(), 1U);
            auto expected = ConversationTailDelta{.sessionId = "codex"};
            expected.codexPermissionAsk = CodexPermissionAskSignal::standing(ask.callId, ask.kinds);
            expected.codexPermissionAskState = CodexPermissionAskState{.standing = {ask}, .answered = {}};
            EXPECT_EQ(records[0], expected);
        } else {
            EXPECT_TRUE(records.empty());
        }

        // Whether the ask was carried shows when Codex answers it.
        appendFromChild(file, seedAnswerLine());
        const auto answered = seedPermissionSignal(harness.settle());
        if (c.carried)
            EXPECT_EQ(answered, CodexPermissionAskSignal::answered({std::string(seedCallId)}));
        else
            EXPECT_EQ(answered, std::nullopt);
    }
}

TEST(JSONLTailerCodexSeedTest, TheSeedReadsOnlyTheLast64KiB) {
    const std::string prefix = seedRolloutPrefix("Codex Desktop");
    // The turn context says that asks reach a person; without it the open call is no ask.
    const auto marker = prefix.find("\"type\":\"turn_context\"");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t turnContext = prefix.rfind('\n', marker) + 1;
    struct Case {
        std::string name;
        std::size_t windowStart; // the file's size minus 65,536
        bool reported;
    };
    // From one byte before the turn context the window's first (partial) line is the newline before it; a
    // window starting at the line itself cannot tell that line is whole.
    for (const Case& c : {Case{"window from the newline before", turnContext - 1, true},
                          Case{"window from the line's first byte", turnContext, false}}) {
        SCOPED_TRACE(c.name);
        TailerHarness harness;
        const auto file = harness.path("rollout.jsonl");
        std::string rollout = prefix;
        const std::size_t size = c.windowStart + JSONLTailer::codexSeedWindowBytes;
        while (rollout.size() < size) {
            const std::string open = R"({"type":"token_usage_record","payload":{"pad":")";
            const std::string close = "\"}}\n";
            const std::size_t left = size - rollout.size();
            std::size_t line = std::min<std::size_t>(left, 4000);
            if (left - line < 100 && left > line)
                line = left - 100;
            rollout += open + std::string(line - open.size() - close.size(), 'x') + close;
        }
        ASSERT_EQ(rollout.size(), size);
        testing::writeFile(file, rollout);
        setModificationTime(file, harness.clock.now());
        harness.attach("codex", file, true);
        EXPECT_EQ(seedPermissionSignal(harness.settle()).has_value(), c.reported);
    }
}

} // namespace
} // namespace vidav
