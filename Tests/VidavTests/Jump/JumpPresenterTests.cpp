// The jump presenter over a real state on a manual main queue, with the route choice and the frontmost
// application played by the test.
#include "Vidav/AppState/JumpPresenter.h"

#include "../AppState/AppStateTestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <thread>

namespace vidav::testing {
namespace {

const JumpOutcome kBlocked = JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(true));
/// Beyond any pid the kernel hands out, so only the signal probe can answer for it.
constexpr std::int32_t unreadablePid = 0x3ffffff0;
const JumpOutcome kPaneGone = JumpOutcome::failed(JumpFailure::paneNotFound("%3"));

/// A route choice that answers with queued outcomes (success once they run out) and keeps what each
/// attempt was given.
struct FakeActivator {
    struct Call {
        std::string sessionId;
        std::vector<Environment> peers;
        std::set<std::string> live;
    };
    std::deque<JumpOutcome> outcomes;
    std::vector<Call> calls;
    DeferredFailure lastLateFailure;

    JumpPresenter::Activate activate() {
        return [this](const SessionSnapshot&, const std::string& sessionId,
                      const std::vector<Environment>& peers, const std::set<std::string>& live,
                      DeferredFailure onFailure) {
            calls.push_back({sessionId, peers, live});
            lastLateFailure = std::move(onFailure);
            if (outcomes.empty())
                return JumpOutcome::succeeded("tmux");
            JumpOutcome outcome = outcomes.front();
            outcomes.pop_front();
            return outcome;
        };
    }
};

struct PresenterFixture : AppStateFixture {
    FakeActivator activator;
    std::optional<std::int32_t> front = 100;
    std::function<int(std::int32_t)> signalZero = JumpPresenter::systemSignalZero;
    JumpPresenter presenter{JumpPresenter::Services{&queue, activator.activate(), [this] { return front; },
                                                    [this](std::int32_t pid) { return signalZero(pid); }}};

    PresenterFixture() {
        // Codex cards: a local Claude card may only jump with a live carrier in the agent list.
        for (const char* id : {"s1", "s2"})
            addCard(id).source = "codex";
        queue.runPending();
        logLines.clear();
    }

    JumpOutcome jump(const std::string& id) {
        return presenter.jump(state->sessions().at(id), id, state->panel(), state->panel(), state->panel());
    }
    const std::vector<std::string>& played() const { return sounds->previewed; }
    std::vector<bool> recordedRetries() const {
        std::vector<bool> retries;
        for (const auto& record : state->bookkeeping().recentJumpOutcomes())
            retries.push_back(record.wasRetry);
        return retries;
    }
};

TEST(JumpPresenter, ASuccessIsRecordedOnceSilentlyAndLeavesTheSurface) {
    PresenterFixture f;
    f.state->setSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(f.jump("s1"), JumpOutcome::succeeded("tmux"));
    ASSERT_EQ(f.state->bookkeeping().recentJumpOutcomes().size(), 1u);
    EXPECT_EQ(f.state->bookkeeping().recentJumpOutcomes()[0],
              (JumpOutcomeRecord{kAppStateStart, "s1", JumpOutcome::succeeded("tmux"), false}));
    EXPECT_EQ(f.logLines, std::vector<std::string>{"Jump: jump outcome session=s1 "
                                                   "outcome=succeeded(via: tmux) retry=false"});
    EXPECT_TRUE(f.played().empty());
    EXPECT_EQ(f.state->surface(), ZidizeSurface::collapsed());
    EXPECT_TRUE(f.state->jumpFailures().empty());
}

TEST(JumpPresenter, AFailureSoundsRevealsTheListAndKeepsAPromptCardUp) {
    PresenterFixture f;
    f.state->setSurface(ZidizeSurface::collapsed());
    f.activator.outcomes = {kPaneGone};
    EXPECT_EQ(f.jump("s2"), kPaneGone);
    EXPECT_EQ(f.state->activeSessionId(), "s2");
    EXPECT_EQ(f.state->surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(f.state->surfaceAnimation(), NotchAnimation::pop);
    EXPECT_EQ(f.played(), std::vector<std::string>{"8bit_error"});
    EXPECT_EQ(f.state->jumpFailures().at("s2"), JumpFailure::paneNotFound("%3"));

    f.state->setSurface(ZidizeSurface::approvalCard("s1"));
    f.activator.outcomes = {kPaneGone};
    f.jump("s1");
    EXPECT_EQ(f.state->surface(), ZidizeSurface::approvalCard("s1"));
    EXPECT_EQ(f.state->activeSessionId(), "s1");
    EXPECT_EQ(f.played(), (std::vector<std::string>{"8bit_error", "8bit_error"}));

    // The next success clears the card's failure.
    f.jump("s1");
    EXPECT_FALSE(f.state->jumpFailures().contains("s1"));
}

TEST(JumpPresenter, ALateSpaceSwitchIsRetriedOnceSilentlyAfterNineTenths) {
    PresenterFixture f;
    f.activator.outcomes = {kBlocked};
    EXPECT_EQ(f.jump("s1"), kBlocked);
    f.queue.advance(std::chrono::milliseconds{899});
    EXPECT_EQ(f.activator.calls.size(), 1u);
    f.queue.advance(std::chrono::milliseconds{1});
    EXPECT_EQ(f.activator.calls.size(), 2u);
    EXPECT_EQ(f.recordedRetries(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(f.state->jumpFailures().contains("s1"));
    EXPECT_EQ(f.played(), std::vector<std::string>{"8bit_error"});
    f.queue.advance(std::chrono::seconds{5});
    EXPECT_EQ(f.activator.calls.size(), 2u);
}

TEST(JumpPresenter, TheRetryStaysAwayWhenAnythingChangedInTheMeantime) {
    const std::vector<std::pair<std::string, std::function<void(PresenterFixture&)>>> cases{
        {"another application in front", [](PresenterFixture& f) { f.front = 200; }},
        {"no application in front", [](PresenterFixture& f) { f.front = std::nullopt; }},
        {"the banner closed", [](PresenterFixture& f) { f.state->bookkeeping().dismissJumpFailure("s1"); }},
        {"a new jump to another card", [](PresenterFixture& f) { f.jump("s2"); }},
    };
    for (const auto& [name, between] : cases) {
        SCOPED_TRACE(name);
        PresenterFixture f;
        f.activator.outcomes = {kBlocked};
        f.jump("s1");
        between(f);
        const std::size_t calls = f.activator.calls.size();
        f.queue.advance(std::chrono::seconds{2});
        EXPECT_EQ(f.activator.calls.size(), calls);
    }
    PresenterFixture f;
    f.activator.outcomes = {JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(false))};
    f.jump("s1");
    f.queue.advance(std::chrono::seconds{2});
    EXPECT_EQ(f.activator.calls.size(), 1u);
}

TEST(JumpPresenter, ALateFailureCountsOnlyWhileItsJumpIsTheLatest) {
    const auto lateFailureFromAnotherThread = [](PresenterFixture& f) {
        DeferredFailure report = f.activator.lastLateFailure;
        std::thread([report] { report(JumpFailure::helperNotFound("osascript")); }).join();
        f.queue.runPending();
    };
    const std::vector<std::pair<std::string, std::function<void(PresenterFixture&)>>> dropped{
        {"a newer jump", [](PresenterFixture& f) { f.jump("s2"); }},
        {"the card removed",
         [](PresenterFixture& f) { f.state->updateSessions([](SessionMap& cards) { cards.erase("s1"); }); }},
        {"the banner closed", [](PresenterFixture& f) { f.state->bookkeeping().dismissJumpFailure("s1"); }},
    };
    for (const auto& [name, between] : dropped) {
        SCOPED_TRACE(name);
        PresenterFixture f;
        f.jump("s1");
        const DeferredFailure report = f.activator.lastLateFailure;
        between(f);
        f.activator.lastLateFailure = report;
        const std::size_t records = f.state->bookkeeping().recentJumpOutcomes().size();
        lateFailureFromAnotherThread(f);
        EXPECT_EQ(f.state->bookkeeping().recentJumpOutcomes().size(), records);
        EXPECT_FALSE(f.state->jumpFailures().contains("s1"));
        EXPECT_TRUE(f.played().empty());
    }
    PresenterFixture f;
    f.state->setSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(f.jump("s1"), JumpOutcome::succeeded("tmux"));
    lateFailureFromAnotherThread(f);
    EXPECT_EQ(f.state->bookkeeping().recentJumpOutcomes().back(),
              (JumpOutcomeRecord{kAppStateStart, "s1",
                                 JumpOutcome::failed(JumpFailure::helperNotFound("osascript")), false}));
    EXPECT_EQ(f.played(), std::vector<std::string>{"8bit_error"});
    EXPECT_EQ(f.state->surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(f.state->activeSessionId(), "s1");
    // It never arms a retry.
    f.queue.advance(std::chrono::seconds{2});
    EXPECT_EQ(f.activator.calls.size(), 1u);
}

TEST(JumpPresenter, PeersComeInIdOrderWithoutTheCardEmptyOnesOrRemoteOnes) {
    PresenterFixture f;
    f.state->updateSessions([](SessionMap& cards) {
        cards.at("s2").capturedEnvironment = {{"HERDR_SOCKET_PATH", "/run/b"}};
        cards.at("s1").capturedEnvironment = {{"TMUX", "/tmp/s1"}};
        SessionSnapshot a = cards.at("s2");
        a.capturedEnvironment = {{"HERDR_SOCKET_PATH", "/run/a"}};
        cards.insert_or_assign("a0", a);
        SessionSnapshot remote = cards.at("s2");
        remote.remoteHostId = "builder";
        remote.capturedEnvironment = {{"HERDR_SOCKET_PATH", "/far/away"}};
        cards.insert_or_assign("r0", remote);
        cards.insert_or_assign("e0", SessionSnapshot(cards.at("s1")));
        cards.at("e0").capturedEnvironment.clear();
    });
    f.jump("s1");
    EXPECT_EQ(f.activator.calls.at(0).peers, (std::vector<Environment>{{{"HERDR_SOCKET_PATH", "/run/a"}},
                                                                       {{"HERDR_SOCKET_PATH", "/run/b"}}}));
}

TEST(JumpPresenter, LiveCardsLeaveOutTheEndedAndAddTheirAgentListSession) {
    PresenterFixture f;
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        ::_exit(0);
    // The child is a zombie once it has exited and until it is reaped below.
    for (;;) {
        const auto stat = ProcessInfo::readStat(zombie);
        ASSERT_TRUE(stat.has_value());
        if (ProcessInfo::isZombie(*stat))
            break;
        std::this_thread::yield();
    }
    f.signalZero = [](std::int32_t pid) { return pid == unreadablePid ? EPERM : ESRCH; };
    f.state->updateSessions([&](SessionMap& cards) {
        const SessionSnapshot base = cards.at("s1");
        const auto add = [&](const std::string& id, const std::function<void(SessionSnapshot&)>& shape) {
            SessionSnapshot card = base;
            shape(card);
            cards.insert_or_assign(id, card);
        };
        add("zombie", [&](SessionSnapshot& c) { c.cliPid = zombie; });
        add("tomb", [](SessionSnapshot& c) { c.isTombstone = true; });
        add("sealed", [](SessionSnapshot& c) { c.exitSealed = true; });
        add("archivedNoPid", [](SessionSnapshot& c) { c.archived = true; });
        add("archivedSelf", [](SessionSnapshot& c) {
            c.archived = true;
            c.cliPid = ::getpid();
        });
        add("otherUser", [](SessionSnapshot& c) { c.cliPid = unreadablePid; });
        add("gone", [](SessionSnapshot& c) { c.cliPid = unreadablePid + 1; });
        add("claudeCard", [](SessionSnapshot& c) {
            c.source = "claude";
            c.claudeAgentListIdentity =
                ClaudeAgentList::Identity{.profile = "/home/u/.claude", .sessionID = "agent-list-id"};
        });
    });
    EXPECT_EQ(
        f.presenter.zidizeLiveSessionIDs(f.state->panel()),
        (std::set<std::string>{"agent-list-id", "archivedSelf", "claudeCard", "otherUser", "s1", "s2"}));
    int status = 0;
    ::waitpid(zombie, &status, 0);
}

} // namespace
} // namespace vidav::testing
