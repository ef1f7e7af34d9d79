// Child tasks folded onto their parent's card.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include <algorithm>

namespace vidav::status_engine {

void applyChildTasks(const ChildTaskObservation& observation, SessionSnapshot& session, TimePoint now) {
    const bool workStarted = observation.working && !session.childTaskWorkingObserved;
    session.childTaskWorkingObserved = observation.working;
    // A dismissed wait that has ended is forgotten, so the child's next wait is raised again.
    std::erase_if(session.dismissedChildTaskWaits,
                  [&](const std::string& id) { return !observation.waiting.contains(id); });

    const auto endedWait = [&](const OpenPrompt& prompt) {
        return prompt.origin == PromptOrigin::childTask && !observation.waiting.contains(prompt.id);
    };
    const bool removedWait = std::erase_if(session.openPrompts, endedWait) > 0;

    const bool tracked = session.isAtRest() || session.childTaskRunning;
    bool opened = false;
    // `waiting` is ordered, so the asks open in ascending id order.
    for (const std::string& id : observation.waiting) {
        const bool open = std::ranges::any_of(session.openPrompts,
                                              [&](const OpenPrompt& prompt) { return prompt.id == id; });
        if (open || session.dismissedChildTaskWaits.contains(id))
            continue;
        openPrompt(OpenPrompt{id, PromptKind::permission, PromptOrigin::childTask, now}, session, now);
        opened = true;
    }
    if (opened) {
        if (tracked)
            session.childTaskRunning = true;
        return;
    }

    if (isRunning(session.status)) {
        if (workStarted && !session.childTaskRunning) {
            session.childTaskRunning = true;
            return;
        }
        if (observation.working || !session.childTaskRunning)
            return;
        // The episode is over; the parent rests quietly, since its own turn did not finish here.
        session.childTaskRunning = false;
        session.childTaskEpisodeChildren.clear();
        if (session.openPrompts.empty() && !hasActiveSubagent(session) && !session.holdsBackgroundWork())
            move(AgentActivity::idle, session, now);
    } else if (session.status == AgentActivity::needsInput) {
        if (!removedWait || !session.openPrompts.empty() || session.holdsUnseenFailure())
            return;
        if (session.limitStall) {
            move(AgentActivity::idle, session, now);
        } else if (observation.working || hasActiveSubagent(session)) {
            move(AgentActivity::working, session, now);
            session.childTaskRunning = observation.working;
            if (!observation.working)
                session.childTaskEpisodeChildren.clear();
        } else if (session.holdsBackgroundWork()) {
            move(AgentActivity::workingBackground, session, now);
        } else {
            move(AgentActivity::idle, session, now);
        }
    } else if (session.isAtRest()) {
        if (!observation.working || !session.openPrompts.empty() || session.holdsUnseenFailure() ||
            session.limitStall) {
            return;
        }
        move(AgentActivity::working, session, now);
        session.childTaskRunning = true;
    }
}

void endHookedChildTask(const std::string& child, SessionSnapshot& session, TimePoint now) {
    session.childTaskEpisodeChildren.erase(child);
    if (!session.childTaskRunning || !session.childTaskEpisodeChildren.empty() ||
        session.childTaskWorkingObserved || hasActiveSubagent(session)) {
        return;
    }
    session.childTaskRunning = false;
    if (isRunning(session.status) && session.openPrompts.empty() && !session.holdsBackgroundWork())
        move(AgentActivity::idle, session, now);
}

} // namespace vidav::status_engine
