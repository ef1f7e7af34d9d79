// A real AppState on a manual main queue and a test clock, with services that record what they were asked.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include "HookEventParsing.h"
#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav::testing {

inline const TimePoint kAppStateStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

/// One event of the real Claude Code bash turn in the shared fixtures ("01-SessionStart" … "06-SessionEnd").
inline HookEvent bashTurnEvent(const std::string& name) {
    auto payload = parseJSON(readFile(sharedFixture("claude-code/bash-turn/" + name + ".json")));
    EXPECT_TRUE(payload.has_value()) << name;
    auto event = HookEvent::fromJSON(payload.value_or(JSONValue::object()));
    EXPECT_TRUE(event.has_value()) << name;
    return event.value_or(HookEvent{});
}

struct RecordingSounds : SoundManager {
    std::vector<std::string> played;
    void handleEvent(const std::string& soundKey) override { played.push_back(soundKey); }
    void playVirareAsk() override { played.push_back("Virare chime"); }
    /// The names previewed, in order.
    std::vector<std::string> previewed;
    void preview(const std::string& name) override { previewed.push_back(name); }
};

struct SettableVisibility : SessionVisibility {
    std::set<std::string> hidden;
    int observerRuns = 0;
    std::set<std::string> hiddenSessionIds(const SessionMap&, const HiddenSessionInputs&) override {
        return hidden;
    }
    void observeSettleTransitions(const SessionMap& sessions, const CardChanges& changes,
                                  AttentionObservers& observers) override {
        ++observerRuns;
        SessionVisibility::observeSettleTransitions(sessions, changes, observers);
    }
    /// The card keys of each census written, in order.
    std::vector<std::vector<std::string>> censuses;
    /// Run as each census is written, to look at what else has been written by then.
    std::function<void()> onCensus;
    void writeVisibilityCensus(const VisibilityCensus::Inputs& census) override {
        std::vector<std::string> keys;
        for (const auto& entry : census.placements)
            keys.push_back(entry.first);
        censuses.push_back(std::move(keys));
        if (onCensus)
            onCensus();
    }
};

struct RecordingProcesses : ProcessTracking {
    std::vector<std::string> calls;
    void tryMonitorSession(const std::string& sessionId) override { calls.push_back("monitor " + sessionId); }
    void stopMonitor(const std::string& sessionId) override { calls.push_back("stop " + sessionId); }
};

struct SettableTerminals : TerminalVisibility {
    /// Terminals named by the cards' `termApp`.
    std::set<std::string> frontmost;
    bool isTerminalFrontmostForSession(const SessionSnapshot& card) override {
        return card.termApp && frontmost.contains(*card.termApp);
    }
};

struct RecordingUsage : UsageRefresh {
    std::vector<std::string> calls;
    void refreshClaudeUsageIfStale() override { calls.push_back("usage"); }
    void refreshLimitsIfDue(bool force) override { calls.push_back(force ? "limits force" : "limits"); }
    void updateLimitsTimer(bool expanded) override { calls.push_back(expanded ? "timer on" : "timer off"); }
};

struct RecordingTranscripts : TranscriptFeed {
    std::vector<std::string> detached;
    void detach(const std::string& sessionId) override { detached.push_back(sessionId); }
};

/// One held connection: what was written back to it.
struct HeldConnection {
    std::shared_ptr<std::vector<std::string>> written = std::make_shared<std::vector<std::string>>();
    ReplyChannel channel() const {
        return ReplyChannel([written = written](std::string bytes) { written->push_back(std::move(bytes)); });
    }
};

/// No Claude command-line tool: a census read ends at once, and no test runs the user's Claude.
struct UnavailableClaudeAgentListProbe : ClaudeAgentListProbe {
    ClaudeAgentListProbeResult read(const std::string&, std::stop_token) override {
        return std::unexpected(ClaudeAgentListProbeFailure::unavailable);
    }
};

struct AppStateFixture {
    TestClock clock{kAppStateStart};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::shared_ptr<RecordingSounds> sounds = std::make_shared<RecordingSounds>();
    std::shared_ptr<SettableVisibility> visibility = std::make_shared<SettableVisibility>();
    std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
    std::shared_ptr<SettableTerminals> terminals = std::make_shared<SettableTerminals>();
    std::shared_ptr<RecordingUsage> usage = std::make_shared<RecordingUsage>();
    std::shared_ptr<RecordingTranscripts> transcripts = std::make_shared<RecordingTranscripts>();
    std::vector<std::string> logLines;
    std::unique_ptr<AppState> state;
    std::vector<AppStateField> told;
    /// The git probes the state started, held until a test runs them, so that no result lands at a moment
    /// of a background thread's choosing.
    std::vector<std::function<void()>> heldGitProbes;

    /// `adjust` replaces further services before the state is built.
    explicit AppStateFixture(const std::function<void(AppStateServices&)>& adjust = {}) {
        settings.registerDefaults(
            JSONValue{{"smartSuppress", true}, {"autoOpenOnQuestion", true}, {"maxToolHistory", 20}});
        AppStateServices services;
        services.sounds = sounds;
        services.visibility = visibility;
        services.processes = processes;
        services.terminals = terminals;
        services.usage = usage;
        services.transcripts = transcripts;
        services.log = [this](std::string_view category, std::string_view line) {
            logLines.push_back(std::string(category) + ": " + std::string(line));
        };
        if (adjust)
            adjust(services);
        state = std::make_unique<AppState>(clock.clock(), queue, settings, std::move(services));
        state->claudeCensus().setProbe(std::make_shared<UnavailableClaudeAgentListProbe>());
        state->gitFacts().setDispatch(
            [this](std::function<void()> work) { heldGitProbes.push_back(std::move(work)); });
        state->addObserver([this](AppStateField field) { told.push_back(field); });
    }

    /// Delivers what is pending and gives the fields told since the last call.
    std::vector<AppStateField> drainTold() {
        queue.runPending();
        return std::exchange(told, {});
    }

    /// A card in the terminal "terminal of <id>" (so the frontmost test applies) with the given status.
    SessionSnapshot& addCard(const std::string& sessionId, AgentActivity status = AgentActivity::working) {
        SessionSnapshot card(std::nullopt, clock.clock());
        card.status = status;
        card.termApp = "terminal of " + sessionId;
        state->updateSessions([&](SessionMap& sessions) { sessions.insert_or_assign(sessionId, card); });
        return state->sessions().at(sessionId);
    }

    static HookEvent permissionEvent(const std::optional<std::string>& sessionId,
                                     const std::string& toolUseId) {
        JSONValue payload{
            {"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}, {"tool_use_id", toolUseId}};
        if (sessionId)
            payload["session_id"] = *sessionId;
        return parseHookEvent(payload);
    }

    /// Queues a permission as the driver's door does and returns its connection.
    HeldConnection queuePermission(const std::optional<std::string>& sessionId, const std::string& promptId) {
        HeldConnection connection;
        state->permissionQueue().emplace_back(permissionEvent(sessionId, "tool-" + promptId),
                                              connection.channel(), promptId, true);
        return connection;
    }

    HeldConnection queueQuestion(const std::optional<std::string>& sessionId, const std::string& promptId,
                                 bool isFromPermission = false) {
        HeldConnection connection;
        JSONValue payload{{"hook_event_name", "Notification"}, {"message", "Which one?"}};
        if (sessionId)
            payload["session_id"] = *sessionId;
        state->questionQueue().emplace_back(parseHookEvent(payload), QuestionPayload{},
                                            QuestionResolution::hook(connection.channel()), promptId,
                                            isFromPermission);
        return connection;
    }
};

} // namespace vidav::testing
