#include "ZovirOrez/Codex/CodexHelperActivity.h"

#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(CodexHelperActivityTest, OnlyCompletedActivityItemsCount) {
    const std::string text =
        R"({"timestamp":"2026-12-17T10:00:00.5Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"started","agent_thread_id":"h1"}}})"
        "\n"
        R"({"type":"response_item","payload":{"type":"message","content":[{"type":"output_text","text":"a SubAgentActivity"}]}})"
        "\n"
        R"({"timestamp":"2026-12-17T10:00:01Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"tool","agent_thread_id":""}}})"
        "\n"
        R"({"timestamp":"2026-12-17T10:00:01Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"tool"}}})"
        "\n"
        R"({"timestamp":"yesterday","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"tool","agent_thread_id":"h1"}}})"
        "\n"
        R"({"timestamp":"2026-12-17T10:00:02Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"ended","agent_thread_id":"h1"}}})"
        "\n"
        R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"AgentMessage"}}})"
        "\n";
    EXPECT_EQ(CodexHelperActivity::activities(text),
              (std::vector<CodexHelperActivity>{{"h1", "started", *parseISO8601("2026-12-17T10:00:00.5Z")},
                                                {"h1", "ended", *parseISO8601("2026-12-17T10:00:02Z")}}));
}

TEST(CodexHelperActivityTest, LivenessWindowAndBucketRule) {
    const TimePoint noon = *parseISO8601("2026-12-17T12:00:00Z");
    using std::chrono::seconds;
    const struct {
        const char* name;
        AgentActivity status;
        bool archived;
        bool manuallyDone;
        TimePoint clock;
        TimePoint now;
        bool live;
    } cases[] = {
        {"working, 300 s", AgentActivity::working, false, false, noon, noon + seconds(300), true},
        {"working, 301 s", AgentActivity::working, false, false, noon, noon + seconds(301), false},
        {"needs input", AgentActivity::needsInput, false, false, noon - seconds(10), noon, true},
        {"idle, active as the turn ended", AgentActivity::idle, false, false, noon, noon + seconds(5), false},
        {"idle, active after", AgentActivity::idle, false, false, noon + seconds(1), noon + seconds(5), true},
        {"finished, active after", AgentActivity::finishedFlare, false, false, noon + seconds(1),
         noon + seconds(5), true},
        {"archived", AgentActivity::working, true, false, noon + seconds(1), noon + seconds(2), false},
        {"done by hand", AgentActivity::working, false, true, noon + seconds(1), noon + seconds(2), false},
    };
    for (const auto& each : cases) {
        SessionSnapshot parent(noon, VidavClock{[noon] { return noon; }});
        parent.status = each.status;
        parent.enteredBucketAt = noon;
        parent.archived = each.archived;
        parent.manuallyDone = each.manuallyDone;
        EXPECT_EQ(CodexHelperActivity::isLive(each.clock, parent, each.now), each.live) << each.name;
    }
}

} // namespace
} // namespace vidav
