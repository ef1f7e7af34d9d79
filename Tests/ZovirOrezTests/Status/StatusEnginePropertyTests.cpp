// Random input streams against the engine's invariants, with a fixed seed so a failure repeats.
#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace vidav {
namespace {

using namespace vidav::testing;

class InputGenerator {
public:
    explicit InputGenerator(std::uint32_t seed) : random_(seed) {}

    StatusInput next(TimePoint now) {
        switch (pick(28)) {
        case 0:
            return hook(pickOf({"UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
                                "SubagentStart", "PreCompact", "PermissionDenied", "SubagentStop",
                                "Notification", "Elicitation", "ElicitationResult", "SessionStart",
                                "AfterAgentResponse", "TaskComplete", "TaskCancel"}));
        case 1:
            return hook("UserPromptSubmit", {{"prompt_id", pickOf({"p1", "p2"})},
                                             {"prompt", pickOf({"go", "<task-notification>done"})}});
        case 2:
            return hook("Stop", {{"stop_reason", pickOf({"user", "interrupted", "end_turn", ""})}});
        case 3:
            return hook("StopFailure", stopFailurePayload());
        case 4:
            return hook("SessionEnd");
        case 5:
        case 6:
            return StatusInput::promptOpened(
                prompt(promptId(), origin(), pick(2) ? PromptKind::permission : PromptKind::question, now));
        case 7:
            return StatusInput::promptResolved(promptId());
        case 8:
            return StatusInput::promptSocketDisconnected(promptId());
        case 9:
            return StatusInput::needsYouDismissed();
        case 10:
            return StatusInput::failureDetected({"api error", std::nullopt, now}, pick(2) == 0);
        case 11:
            return StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt,
                                                                     now - std::chrono::seconds(pick(100)),
                                                                     LimitStall::Source::transcript),
                                                   pick(2) == 0);
        case 12:
            return StatusInput::serverWaitDetected(
                *ServerWait::make("server_error", std::nullopt, now, ServerWait::Source::transcript),
                pick(2) == 0);
        case 13:
        case 14:
            return StatusInput::tick("s1");
        case 15:
            return StatusInput::flareConfirmed();
        case 16:
            return pick(2) ? StatusInput::failureAcknowledged() : StatusInput::humanAnswered();
        case 17:
            return pick(2) ? StatusInput::flareConsumed() : StatusInput::failureWithdrawnByContinuation();
        case 18:
            return pick(2) ? StatusInput::observationEnded() : StatusInput::unobservedTurnEnded();
        case 19: {
            ClaudeTranscriptInterrupt interrupt;
            if (pick(2))
                interrupt.promptId = pickOf({"p1", "p2"});
            interrupt.occurredAt = now;
            return StatusInput::transcriptTurnInterrupted(interrupt);
        }
        case 20:
            return StatusInput::childTaskAskOpened(prompt("child-task:c" + std::to_string(pick(2)),
                                                          PromptOrigin::childTask, PromptKind::permission,
                                                          now),
                                                   "c1");
        case 21:
            return StatusInput::childTaskWorked("c1");
        case 22:
            switch (pick(4)) {
            case 0:
                return StatusInput::sessionArchived();
            case 1:
                return StatusInput::sessionUnarchived();
            case 2:
                return StatusInput::restMoved(SessionRestPhase::dormant);
            default:
                return StatusInput::limitStallCleared(LimitStall::Source::stopFailure);
            }
        case 23: {
            static constexpr ClaudeAgentList::Activity readings[] = {
                ClaudeAgentList::Activity::working, ClaudeAgentList::Activity::waiting,
                ClaudeAgentList::Activity::idle, ClaudeAgentList::Activity::unknown};
            return StatusInput::claudeAgentListObserved(readings[pick(4)]);
        }
        case 24: {
            static constexpr PaneStatus panes[] = {PaneStatus::idle, PaneStatus::working, PaneStatus::blocked,
                                                   PaneStatus::done, PaneStatus::unknown};
            return StatusInput::witnessSample(WitnessSample{panes[pick(5)], pick(4) == 0});
        }
        case 25:
            return hook("Notification", {{"notification_type",
                                          pickOf({"permission_prompt", "idle_prompt", "elicitation_dialog",
                                                  "elicitation_response", "agent_needs_input"})}});
        case 26:
            switch (pick(3)) {
            case 0:
                return hook("PreToolUse", {{"tool_name", "Bash"},
                                           {"tool_use_id", "t1"},
                                           {"tool_input", {{"run_in_background", true}}}});
            case 1:
                return hook("PostToolUse",
                            {{"tool_name", pickOf({"Bash", "KillShell", "Monitor"})},
                             {"tool_use_id", pickOf({"t1", "t2"})},
                             {"tool_response", pickOf({"running in background with ID: b1", "killed b1",
                                                       "Monitor started (task b1)"})}});
            default:
                return hook("Stop", {{"background_tasks", JSONValue::array({{{"id", "b2"}}})}});
            }
        case 27: {
            std::set<std::string> waiting;
            if (pick(2))
                waiting.insert("child-task:c1");
            if (pick(2))
                waiting.insert("child-task:c0");
            return pick(2) ? StatusInput::childTasksObserved({waiting, pick(2) == 0})
                           : StatusInput::childTaskEnded("c1");
        }
        default:
            return pick(2) ? StatusInput::witnessUnusable() : StatusInput::ledgerTaskDead("t1");
        }
    }

    double pause() { return pick(4) == 0 ? pick(400) : pick(20); }

private:
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    std::string pickOf(std::initializer_list<const char*> options) {
        return *(options.begin() + pick(static_cast<int>(options.size())));
    }

    std::string promptId() { return "conn:" + std::to_string(pick(3)); }

    PromptOrigin origin() {
        static constexpr PromptOrigin origins[] = {PromptOrigin::socket, PromptOrigin::socket,
                                                   PromptOrigin::witness, PromptOrigin::notification,
                                                   PromptOrigin::elicitation};
        return origins[pick(5)];
    }

    JSONValue stopFailurePayload() {
        JSONValue payload = JSONValue::object();
        if (pick(3))
            payload["error"] = pickOf({"rate_limit", "server_error", "overloaded"});
        if (pick(2))
            payload["last_assistant_message"] = "stopped";
        if (pick(5) == 0)
            payload["agent_id"] = "a1";
        return payload;
    }

    std::mt19937 random_;
};

bool returnsEffects(const StatusInput& input) {
    return std::holds_alternative<StatusInput::Hook>(input.value) ||
           std::holds_alternative<StatusInput::Tick>(input.value);
}

TEST(StatusEngineProperties, RandomInputStreamsKeepTheInvariants) {
    InputGenerator generator(20261216);
    for (int stream = 0; stream < 100; ++stream) {
        EngineHarness harness;
        // Half the cards start known only from the census, until the agent's own word arrives.
        harness.session.claudeAgentListOnly = stream % 2 == 0;
        double seconds = 0;
        std::string trail; // the input cases so far, to repeat a failure by hand
        for (int step = 0; step < 80; ++step) {
            seconds += generator.pause();
            harness.clock.at(seconds);
            const StatusInput input = generator.next(harness.clock.now());
            const AgentActivity statusBefore = harness.session.status;
            const TimePoint enteredBefore = harness.session.enteredBucketAt;
            const auto effects = harness.engine.apply(input, harness.session);
            const SessionSnapshot& after = harness.session;
            trail += " " + std::to_string(input.value.index());

            std::set<std::string> ids;
            bool uniqueIds = true;
            for (const OpenPrompt& p : after.openPrompts)
                uniqueIds = ids.insert(p.id).second && uniqueIds;
            const bool bucketChanged = bucket(statusBefore) != bucket(after.status);
            const bool holds =
                (after.status == AgentActivity::needsInput || after.openPrompts.empty()) && uniqueIds &&
                (bucketChanged ? after.enteredBucketAt == harness.clock.now()
                               : after.enteredBucketAt == enteredBefore) &&
                (returnsEffects(input) || effects.empty()) && effects.size() <= 1 &&
                (after.status != AgentActivity::workingBackground || after.holdsBackgroundWork() ||
                 after.witnessStatus == PaneStatus::working || after.witnessStatus == PaneStatus::blocked);
            ASSERT_TRUE(holds) << "stream " << stream << ", step " << step << ", status "
                               << rawValue(statusBefore) << " -> " << rawValue(after.status) << ", "
                               << after.openPrompts.size() << " open prompts, inputs:" << trail;
        }
    }
}

// The status clock skips the cards the engine calls quiet for a tick; a quiet card the tick would change
// would be left stale.
TEST(StatusEngineProperties, ATickLeavesEveryCardItCallsQuietAsItIs) {
    InputGenerator generator(20261228);
    int quietSeen = 0;
    for (int stream = 0; stream < 100; ++stream) {
        EngineHarness harness;
        harness.session.claudeAgentListOnly = stream % 3 == 0;
        double seconds = 0;
        for (int step = 0; step < 80; ++step) {
            seconds += generator.pause();
            harness.clock.at(seconds);
            (void)harness.engine.apply(generator.next(harness.clock.now()), harness.session);
            if (harness.engine.tickMayAct(harness.session))
                continue;
            ++quietSeen;
            // Late enough for every debounce and back-stop the tick knows.
            harness.clock.at(seconds + 24 * 3600);
            SessionSnapshot ticked = harness.session;
            const auto effects = harness.engine.apply(StatusInput::tick("s1"), ticked);
            harness.clock.at(seconds);
            ASSERT_TRUE(effects.empty()) << "stream " << stream << ", step " << step;
            ASSERT_TRUE(ticked == harness.session) << "stream " << stream << ", step " << step;
        }
    }
    EXPECT_GT(quietSeen, 1000);
}

} // namespace
} // namespace vidav
