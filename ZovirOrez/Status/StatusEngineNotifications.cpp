// Notification and elicitation hooks.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vidav::status_engine {

namespace {

constexpr std::array<std::string_view, 2> needsInputNotificationTypes = {"permission_prompt",
                                                                         "agent_needs_input"};
constexpr std::array<std::string_view, 2> elicitationOpenNotificationTypes = {"elicitation_dialog",
                                                                              "elicitation_url_dialog"};

bool isOneOf(const std::string& type, const auto& types) {
    return std::ranges::find(types, type) != types.end();
}

std::string eventSessionId(const HookEvent& event) {
    return event.sessionId && !event.sessionId->empty() ? *event.sessionId : "default";
}

void pinFromNotification(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    const auto type = payloadText(event, "notification_type");
    if (!type || !isOneOf(*type, needsInputNotificationTypes) || session.needsYouDismissLatch)
        return;
    // A held hook already asks, and says more than a notification can.
    if (std::ranges::any_of(session.openPrompts,
                            [](const OpenPrompt& prompt) { return prompt.origin == PromptOrigin::socket; })) {
        return;
    }
    openPrompt(OpenPrompt{SessionSnapshot::notificationPromptId(eventSessionId(event)),
                          PromptKind::permission, PromptOrigin::notification, now},
               session, now);
}

void noteElicitationNotification(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                                 const StatusConstants& constants) {
    // Once the agent sends elicitation hooks, those are trusted over its notifications.
    if (session.elicitationHooksSeen)
        return;
    const auto type = payloadText(event, "notification_type");
    if (!type)
        return;
    if (*type == "elicitation_response") {
        closeElicitation(session, now, constants);
    } else if (isOneOf(*type, elicitationOpenNotificationTypes) && !session.needsYouDismissLatch) {
        openElicitation(eventSessionId(event), session, now);
    }
}

void noteIdlePromptAsRestObservation(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                                     const StatusConstants& constants) {
    // Only this type is compared as sent: the agent writes it itself, never padded.
    const auto found =
        event.rawJSON.is_object() ? event.rawJSON.find("notification_type") : event.rawJSON.end();
    if (found == event.rawJSON.end() || !found->is_string() ||
        found->get_ref<const std::string&>() != "idle_prompt")
        return;
    applyWitnessSample(WitnessSample{WitnessSample::PaneStatus::idle, true}, session, now, constants);
}

} // namespace

void applyNotification(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                       const StatusConstants& constants) {
    pinFromNotification(event, session, now);
    noteElicitationNotification(event, session, now, constants);
    noteIdlePromptAsRestObservation(event, session, now, constants);
}

void openElicitation(const std::string& sessionId, SessionSnapshot& session, TimePoint now) {
    const bool alreadyOpen = std::ranges::any_of(session.openPrompts, [](const OpenPrompt& prompt) {
        return prompt.origin == PromptOrigin::elicitation;
    });
    session.elicitationsOutstanding = alreadyOpen ? session.elicitationsOutstanding + 1 : 1;
    openPrompt(OpenPrompt{SessionSnapshot::elicitationPromptId(sessionId.empty() ? "default" : sessionId),
                          PromptKind::question, PromptOrigin::elicitation, now},
               session, now);
}

void closeElicitation(SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    const auto isElicitation = [](const OpenPrompt& prompt) {
        return prompt.origin == PromptOrigin::elicitation;
    };
    if (std::ranges::none_of(session.openPrompts, isElicitation)) {
        session.elicitationsOutstanding = 0;
        return;
    }
    const int remaining = session.elicitationsOutstanding - 1;
    if (remaining > 0) {
        session.elicitationsOutstanding = remaining;
        return;
    }
    session.elicitationsOutstanding = 0;
    const bool interrupted = std::ranges::any_of(session.openPrompts, [&](const OpenPrompt& prompt) {
        return isElicitation(prompt) && session.pendingInterruptAskIds.contains(prompt.id);
    });
    std::erase_if(session.openPrompts, isElicitation);

    if (!session.openPrompts.empty()) {
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    } else if (session.holdsUnseenFailure()) {
        if (interrupted)
            endTurn(session, true, now, constants);
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    } else {
        // The agent goes on with the answer.
        move(AgentActivity::working, session, now);
        if (interrupted)
            endTurn(session, true, now, constants);
    }
}

} // namespace vidav::status_engine
