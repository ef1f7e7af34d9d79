// The subagent hand-off: events sent from inside a subagent keep one row per live subagent on the parent's
// card, hold the parent working while they run and never end the parent's turn.
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/EventReducerRules.h"
#include "ZovirOrez/Status/HookMetadata.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <utility>

namespace vidav::event_reducer {
namespace {

const std::vector<std::string> agentTypeKeys{"agent_type", "agentType"};
/// The type of a subagent whose events name none.
constexpr std::string_view unnamedSubagentType = "Agent";

std::string subagentType(const HookEvent& event) {
    return HookMetadata::firstStringFromDict(event.rawJSON, agentTypeKeys)
        .value_or(std::string(unnamedSubagentType));
}

/// A Cursor child conversation is prompted again after it stopped; other agents' subagents never are.
bool shouldReopenCursorSubagentOnPrompt(const HookEvent& event, const SessionSnapshot* parent) {
    if (const JSONValue* flag = payloadMember(event, "_cursor_subagent");
        flag && flag->is_boolean() && flag->get<bool>())
        return true;
    auto source = SessionSnapshot::normalizedSupportedSource(payloadText(event, "_source"));
    if (!source)
        source = SessionSnapshot::normalizedSupportedSource(payloadText(event, "source"));
    if (!source) {
        if (parent == nullptr)
            return false;
        source = parent->source;
    }
    return isCursor(*source);
}

/// One event of one subagent, over its parent's card.
class SubagentEvent {
public:
    SubagentEvent(const Reduction& reduction, const std::string& agentId)
        : reduction_(reduction), event_(reduction.event), agentId_(agentId), parent_(*reduction.record()) {}

    bool handle(std::string_view name) {
        withdrawReapedDeath(name);
        if (is(name, CanonicalEvent::subagentStart) || is(name, CanonicalEvent::sessionStart))
            start();
        else if (is(name, CanonicalEvent::userPromptSubmit))
            prompt();
        else if (is(name, CanonicalEvent::subagentStop) || is(name, CanonicalEvent::stop) ||
                 is(name, CanonicalEvent::sessionEnd))
            stop();
        else if (is(name, CanonicalEvent::preToolUse))
            toolStart();
        else if (is(name, CanonicalEvent::postToolUse) || is(name, CanonicalEvent::postToolUseFailure))
            toolEnd(is(name, CanonicalEvent::postToolUse));
        else if (is(name, CanonicalEvent::afterAgentResponse))
            response();
        else if (is(name, CanonicalEvent::notification))
            notification();
        else
            return false;
        return true;
    }

private:
    TimePoint now() const { return reduction_.now(); }
    SubagentState& subagent() { return parent_.subagents.at(agentId_); }
    void activateParent() { reduction_.effects.push_back(SideEffect::setActiveSession(reduction_.sid)); }
    void showSubagent(std::string type) {
        parent_.currentTool = std::string(EventReducer::agentToolLine);
        parent_.toolDescription = std::move(type);
    }

    /// A late event shows that a subagent the engine gave up on was alive after all.
    void withdrawReapedDeath(std::string_view name) {
        const bool toolEnd =
            is(name, CanonicalEvent::postToolUse) || is(name, CanonicalEvent::postToolUseFailure);
        if (!toolEnd && !is(name, CanonicalEvent::subagentStop) && !is(name, CanonicalEvent::stop) &&
            !is(name, CanonicalEvent::sessionEnd))
            return;
        const auto death = parent_.reapedSubagentDeaths.find(agentId_);
        if (death == parent_.reapedSubagentDeaths.end())
            return;
        if (toolEnd)
            parent_.subagents.insert_or_assign(
                agentId_, SubagentState(agentId_, death->second.agentType, reduction_.engine.clock()));
        (void)reduction_.engine.applyCompletionFromReapedSubagent(agentId_, parent_, now());
    }

    /// Opens the subagent's row when it has none; false when the subagent already ended.
    bool ensureSubagent() {
        if (parent_.closedSubagentIds.contains(agentId_))
            return false;
        if (!parent_.subagents.contains(agentId_))
            parent_.subagents.emplace(
                agentId_, SubagentState(agentId_, subagentType(event_), reduction_.engine.clock()));
        return true;
    }

    /// Callers make sure the parent does not wait for the user.
    void holdParentWorking() {
        if (StatusDriverRouting::isFoldedChild(event_)) {
            // A child session folded onto this card works as the card's child task.
            const std::string child = StatusDriverRouting::foldedAsker(event_).value_or(agentId_);
            (void)reduction_.engine.apply(StatusInput::childTaskWorked(child), parent_);
            return;
        }
        // Drops the census-only mark and moves the parent to working.
        reduction_.engine.applyTurnActivity(parent_);
    }

    void start() {
        std::string type = subagentType(event_);
        parent_.closedSubagentIds.erase(agentId_);
        parent_.reapedSubagentDeaths.erase(agentId_);
        // A repeated start restarts the subagent.
        parent_.subagents.insert_or_assign(agentId_,
                                           SubagentState(agentId_, type, reduction_.engine.clock()));
        // A parent in the background, waiting, or showing a tool of its own keeps its line.
        if (parent_.isAtRest() || (parent_.status == AgentActivity::working && !parent_.currentTool)) {
            holdParentWorking();
            showSubagent(std::move(type));
        }
        parent_.lastActivity = now();
        activateParent();
    }

    void prompt() {
        if (shouldReopenCursorSubagentOnPrompt(event_, &parent_)) {
            parent_.closedSubagentIds.erase(agentId_);
            parent_.reapedSubagentDeaths.erase(agentId_);
        }
        if (!ensureSubagent())
            return;
        subagent().status = AgentActivity::working;
        subagent().recordEvent(now());
        if (parent_.status != AgentActivity::needsInput) {
            std::string type = subagent().agentType;
            holdParentWorking();
            showSubagent(std::move(type));
        }
        parent_.lastActivity = now();
        activateParent();
    }

    void stop() {
        parent_.subagents.erase(agentId_);
        parent_.closedSubagentIds.insert(agentId_);
        // The line showed the subagents; a tool of the parent's own stays.
        if (parent_.subagents.empty() && parent_.status == AgentActivity::working &&
            parent_.currentTool == EventReducer::agentToolLine)
            clearActivityLine(parent_);
        parent_.lastActivity = now();
    }

    void toolStart() {
        if (!ensureSubagent())
            return;
        SubagentState& row = subagent();
        row.status = AgentActivity::working;
        row.currentTool = event_.toolName;
        row.toolDescription = event_.toolDescription();
        row.recordEvent(now());
        if (parent_.status != AgentActivity::needsInput)
            holdParentWorking();
        parent_.lastActivity = now();
    }

    void toolEnd(bool success) {
        if (!ensureSubagent())
            return;
        SubagentState& row = subagent();
        // The call recorded is the one the subagent's last PreToolUse started.
        if (row.currentTool)
            parent_.recordTool(*row.currentTool, row.toolDescription, success, row.agentType,
                               reduction_.maxHistory, reduction_.engine.clock());
        row.status = AgentActivity::working;
        row.currentTool.reset();
        row.toolDescription.reset();
        row.recordEvent(now());
        parent_.lastActivity = now();
    }

    void response() {
        if (!ensureSubagent())
            return;
        subagent().status = AgentActivity::working;
        subagent().recordEvent(now());
        parent_.lastActivity = now();
        if (parent_.isAtRest())
            holdParentWorking();
    }

    void notification() {
        if (!ensureSubagent())
            return;
        subagent().recordEvent(now());
        parent_.lastActivity = now();
        if (auto message = HookMetadata::firstStringFromEvent(event_, notificationKeys, true);
            message && trimmedNonEmpty(*message)) {
            parent_.toolDescription = *message;
            subagent().toolDescription = std::move(*message);
        }
        if (!QuestionPayload::from(event_)) {
            if (parent_.isAtRest()) {
                holdParentWorking();
                subagent().status = AgentActivity::working;
            }
            return;
        }
        // The subagent's question is the one thing the parent now waits on.
        std::erase_if(parent_.openPrompts,
                      [](const OpenPrompt& open) { return open.kind == PromptKind::permission; });
        OpenPrompt question{
            event_.toolUseId.value_or(SessionSnapshot::legacyPromptId(PromptKind::question, reduction_.sid)),
            PromptKind::question, PromptOrigin::socket, now()};
        (void)reduction_.engine.apply(StatusInput::promptOpened(std::move(question)), parent_);
        subagent().status = AgentActivity::needsInput;
        activateParent();
    }

    const Reduction& reduction_;
    const HookEvent& event_;
    const std::string& agentId_;
    SessionSnapshot& parent_;
};

} // namespace

bool handleSubagentEvent(const Reduction& reduction, const std::string& agentId, std::string_view name) {
    // The reducer mints the parent before it hands an event over; without one there is nothing to track.
    if (reduction.record() == nullptr)
        return false;
    return SubagentEvent(reduction, agentId).handle(name);
}

} // namespace vidav::event_reducer
