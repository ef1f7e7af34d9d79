// What a mascot shows of a session: its scene and the sign over it, from the session's activity, prompts,
// failure and flare.
#include "Vidav/Creatures/MascotStatus.h"

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const TimePoint kNow = TimePoint{} + 1000h;

enum class Open { nothing, question, permission, both };

struct Case {
    const char* name;
    AgentActivity activity;
    Open open = Open::nothing;
    bool unseenFailure = false;
    bool flareSuppressed = false;
    bool sealed = false;
    MascotAgentStatus status;
    MascotOverlay overlay;
};

SessionSnapshot sessionOf(const Case& c) {
    SessionSnapshot session(kNow - 1h, VidavClock{[] { return kNow; }});
    session.status = c.activity;
    session.flareSuppressed = c.flareSuppressed;
    if (c.open == Open::question || c.open == Open::both)
        session.openPrompts.push_back(OpenPrompt{"q", PromptKind::question, PromptOrigin::socket, kNow});
    if (c.open == Open::permission || c.open == Open::both)
        session.openPrompts.push_back(OpenPrompt{"p", PromptKind::permission, PromptOrigin::socket, kNow});
    if (c.unseenFailure)
        session.failure = FailureInfo{"crashed", std::nullopt, kNow};
    return session;
}

TEST(MascotStatusTests, TheSceneAndTheSignFollowTheSessionWithFailuresAndPromptsBeforeTheCelebration) {
    using S = MascotAgentStatus;
    using O = MascotOverlay;
    const std::vector<Case> cases{
        {"working", AgentActivity::working, Open::nothing, false, false, false, S::busy, O::none},
        {"in the background", AgentActivity::workingBackground, Open::nothing, false, false, true, S::busy,
         O::seal},
        {"needs input, nothing open", AgentActivity::needsInput, Open::nothing, false, false, false,
         S::waiting, O::none},
        {"needs input, nothing open, sealed", AgentActivity::needsInput, Open::nothing, false, false, true,
         S::waiting, O::seal},
        {"a question", AgentActivity::needsInput, Open::question, false, false, false, S::asking,
         O::question},
        {"a permission", AgentActivity::needsInput, Open::permission, false, false, true, S::waiting,
         O::permission},
        {"both: the permission shows", AgentActivity::needsInput, Open::both, false, false, false, S::waiting,
         O::permission},
        {"a flare", AgentActivity::finishedFlare, Open::nothing, false, false, false, S::idle, O::celebrate},
        {"a flare beats the seal", AgentActivity::finishedFlare, Open::nothing, false, false, true, S::idle,
         O::celebrate},
        {"a suppressed flare", AgentActivity::finishedFlare, Open::nothing, false, true, false, S::idle,
         O::none},
        {"a suppressed flare, sealed", AgentActivity::finishedFlare, Open::nothing, false, true, true,
         S::idle, O::seal},
        {"idle never celebrates", AgentActivity::idle, Open::nothing, false, false, false, S::idle, O::none},
        {"an unseen failure while working", AgentActivity::working, Open::nothing, true, false, true, S::busy,
         O::error},
        {"an unseen failure over a prompt", AgentActivity::needsInput, Open::question, true, false, false,
         S::asking, O::error},
        {"an unseen failure over a flare", AgentActivity::finishedFlare, Open::nothing, true, false, false,
         S::idle, O::error},
    };
    for (const auto& c : cases) {
        const SessionSnapshot session = sessionOf(c);
        EXPECT_EQ(mascotAgentStatus(session), c.status) << c.name;
        EXPECT_EQ(mascotOverlay(session, c.sealed), c.overlay) << c.name;
    }
}

TEST(MascotStatusTests, ASeenFailureGivesWayToWhatElseTheSessionShows) {
    Case c{"seen failure", AgentActivity::finishedFlare, Open::nothing,           true, false,
           false,          MascotAgentStatus::idle,      MascotOverlay::celebrate};
    SessionSnapshot session = sessionOf(c);
    session.failureAcknowledged = true;
    EXPECT_EQ(mascotOverlay(session, false), MascotOverlay::celebrate);
}

} // namespace
} // namespace vidav
