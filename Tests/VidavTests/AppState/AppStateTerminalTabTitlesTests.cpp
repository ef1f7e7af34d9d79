// Terminal.app's tab titles on a real AppState with a scripted probe: which cards ask for them, when the
// sweep reads them (every 30 s, one read at a time, a growing back-off after failures, never again after a
// refusal), and what each outcome does to the titles on the cards.
#include "AppStateTestSupport.h"

#include "../Jump/BlankCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// Answers each read with the next scripted outcome (titles of nothing when none is left); while held, a
/// read waits for the release before it answers.
struct ScriptedTabTitleProbe : TerminalTabTitleProbe {
    std::mutex lock;
    std::deque<TerminalTabTitleReadResult> answers;
    int reads = 0;
    std::vector<std::thread::id> threads;
    std::shared_future<void> gate;
    std::promise<void> opener;

    TerminalTabTitleReadResult readTitles() override {
        std::shared_future<void> wait;
        {
            const std::lock_guard guard(lock);
            ++reads;
            threads.push_back(std::this_thread::get_id());
            wait = gate;
        }
        if (wait.valid())
            wait.wait();
        const std::lock_guard guard(lock);
        if (answers.empty())
            return TerminalTabTitleReadResult::titles({});
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    void answer(TerminalTabTitleReadResult result) {
        const std::lock_guard guard(lock);
        answers.push_back(std::move(result));
    }
    int readCount() {
        const std::lock_guard guard(lock);
        return reads;
    }
    void hold() {
        const std::lock_guard guard(lock);
        opener = std::promise<void>();
        gate = opener.get_future().share();
    }
    void release() {
        std::promise<void> open;
        {
            const std::lock_guard guard(lock);
            open = std::move(opener);
            gate = {};
        }
        open.set_value();
    }
};

struct TabTitleFixture {
    std::shared_ptr<ScriptedTabTitleProbe> probe = std::make_shared<ScriptedTabTitleProbe>();
    AppStateFixture app{[this](AppStateServices& services) { services.terminalTabTitles = probe; }};

    AppState& state() { return *app.state; }
    TestClock& clock() { return app.clock; }

    /// A local card in a Terminal.app tab on `tty`.
    void terminalCard(const std::string& id, const std::string& tty) {
        app.addCard(id);
        state().updateSessions([&](SessionMap& cards) {
            cards.at(id).termBundleId = "com.apple.Terminal";
            cards.at(id).ttyPath = tty;
        });
    }
    /// One sweep step at the clock's time, and the read it started (if any) handed back.
    void refresh() {
        state().terminalTabTitles().refreshIfNeeded(clock().now());
        settle();
    }
    void settle() {
        state().terminalTabTitles().waitForReads();
        app.queue.runPending();
    }
    const SessionSnapshot& card(const std::string& id) { return state().cards().at(id); }
    std::vector<std::string> titleLogLines() const {
        std::vector<std::string> lines;
        for (const auto& line : app.logLines)
            if (line.starts_with("TerminalTitles: "))
                lines.push_back(line);
        return lines;
    }
};

TerminalTabTitle titledTab(std::string tty, std::string title) {
    return {std::move(tty), std::move(title)};
}

TEST(TerminalTabTitleRefresh, NothingIsReadBeforeArmingOrWhileNoCardIsACandidate) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.refresh();
    EXPECT_EQ(fixture.probe->readCount(), 0) << "not armed";
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().lastAttemptAt, std::nullopt);

    fixture.state().terminalTabTitles().arm();
    fixture.state().updateSessions(
        [](SessionMap& cards) { cards.at("term").termBundleId = "org.gnome.Terminal"; });
    fixture.refresh();
    EXPECT_EQ(fixture.probe->readCount(), 0) << "no Terminal.app card";
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().lastAttemptAt, std::nullopt)
        << "no attempt recorded";
    EXPECT_FALSE(fixture.state().terminalTabTitles().fetch().inFlight);

    fixture.terminalCard("term", "/dev/pts/3");
    fixture.refresh();
    EXPECT_EQ(fixture.probe->readCount(), 1);
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().lastAttemptAt, fixture.clock().now());
}

TEST(TerminalTabTitleRefresh, ACardIsACandidateOnlyInALocalUnmultiplexedTerminalAppTabWithADevice) {
    struct Case {
        const char* name;
        std::function<void(SessionSnapshot&)> change;
        bool candidate;
    };
    const std::vector<Case> cases{
        {"a Terminal.app tab", [](SessionSnapshot&) {}, true},
        {"unrelated captured keys", [](SessionSnapshot& c) { c.capturedEnvironment["TERM_PROGRAM"] = "x"; },
         true},
        {"virare", [](SessionSnapshot& c) { c.source = "virare"; }, false},
        {"remote", [](SessionSnapshot& c) { c.remoteHostId = "devbox"; }, false},
        {"tombstone", [](SessionSnapshot& c) { c.isTombstone = true; }, false},
        {"herdr pane", [](SessionSnapshot& c) { c.capturedEnvironment["HERDR_PANE_ID"] = "p1"; }, false},
        {"tmux", [](SessionSnapshot& c) { c.capturedEnvironment["TMUX"] = "/tmp/tmux-1/default"; }, false},
        {"screen", [](SessionSnapshot& c) { c.capturedEnvironment["STY"] = "1.pts"; }, false},
        {"zellij", [](SessionSnapshot& c) { c.capturedEnvironment["ZELLIJ_PANE_ID"] = "0"; }, false},
        {"another terminal", [](SessionSnapshot& c) { c.termBundleId = "com.googlecode.iterm2"; }, false},
        {"no terminal app", [](SessionSnapshot& c) { c.termBundleId.reset(); }, false},
        {"no device", [](SessionSnapshot& c) { c.ttyPath.reset(); }, false},
        {"an empty device", [](SessionSnapshot& c) { c.ttyPath = ""; }, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        SessionSnapshot card = blankCard();
        card.termBundleId = "com.apple.Terminal";
        card.ttyPath = "/dev/ttys00" + std::to_string(index);
        cases[index].change(card);
        EXPECT_EQ(TerminalTabTitleChannel::isCandidate(card), cases[index].candidate);
    }
}

TEST(TerminalTabTitleRefresh, TheSweepReadsAgainAtItsFirstPassThirtySecondsAfterTheLastReadStarted) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    const TimePoint start = fixture.clock().now();
    std::vector<seconds> readsAt;
    for (int pass = 0; pass <= 24; ++pass) {
        const int before = fixture.probe->readCount();
        fixture.state().cleanupIdleSessions();
        fixture.settle();
        if (fixture.probe->readCount() > before)
            readsAt.push_back(duration_cast<seconds>(fixture.clock().now() - start));
        fixture.clock().advance(seconds(3));
    }
    EXPECT_EQ(readsAt, (std::vector<seconds>{seconds(0), seconds(30), seconds(60)}));
    for (const auto& thread : fixture.probe->threads)
        EXPECT_NE(thread, std::this_thread::get_id()) << "reads run off the main thread";
    EXPECT_TRUE(fixture.titleLogLines().empty());
}

TEST(TerminalTabTitleRefresh, NoReadStartsWhileOneIsInFlightAndTheOutcomeLandsOnTheMainQueue) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    fixture.probe->hold();
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/pts/3", "build")}));
    const TimePoint startedAt = fixture.clock().now();
    fixture.state().terminalTabTitles().refreshIfNeeded(startedAt);
    EXPECT_TRUE(fixture.state().terminalTabTitles().fetch().inFlight);
    for (int pass = 0; pass < 20; ++pass) {
        fixture.clock().advance(seconds(3));
        fixture.state().terminalTabTitles().refreshIfNeeded(fixture.clock().now());
        fixture.app.queue.runPending();
    }
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().lastAttemptAt, startedAt) << "a minute of sweeps";

    fixture.probe->release();
    fixture.state().terminalTabTitles().waitForReads();
    EXPECT_EQ(fixture.card("term").terminalTabTitle, std::nullopt) << "not before the main queue runs";
    EXPECT_TRUE(fixture.state().terminalTabTitles().fetch().inFlight);
    fixture.app.queue.runPending();
    EXPECT_FALSE(fixture.state().terminalTabTitles().fetch().inFlight);
    EXPECT_EQ(fixture.card("term").terminalTabTitle, "build");
    EXPECT_EQ(fixture.probe->readCount(), 1);

    // The read ended more than 30 s after it started: the next sweep reads again.
    fixture.refresh();
    EXPECT_EQ(fixture.probe->readCount(), 2);
}

TEST(TerminalTabTitleRefresh, FailuresBackOffFromEachReadsStartAndOnlyTitlesResetTheBackoff) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/pts/3", "kept")}));
    fixture.refresh();
    fixture.clock().advance(seconds(30));

    std::vector<std::string> expectedLog;
    for (const double expected : {5.0, 10.0, 20.0, 30.0, 30.0}) {
        SCOPED_TRACE(expected);
        fixture.probe->hold();
        fixture.probe->answer(TerminalTabTitleReadResult::failed(-1728));
        const TimePoint startedAt = fixture.clock().now();
        fixture.state().terminalTabTitles().refreshIfNeeded(startedAt);
        // The read takes two seconds: the back-off still counts from its start.
        fixture.clock().advance(seconds(2));
        fixture.probe->release();
        fixture.settle();
        const auto& fetch = fixture.state().terminalTabTitles().fetch();
        EXPECT_EQ(fetch.backoff, expected);
        const TimePoint retryAt = startedAt + duration_cast<Duration>(duration<double>(expected));
        EXPECT_EQ(fetch.retryAt, retryAt);
        char line[128];
        std::snprintf(
            line, sizeof line,
            "TerminalTitles: Terminal.app tab titles: osascript failed (-1728); next attempt in %f s",
            expected);
        expectedLog.push_back(line);
        EXPECT_EQ(fixture.card("term").terminalTabTitle, "kept") << "a failure keeps the titles";

        const int reads = fixture.probe->readCount();
        fixture.clock().set(retryAt - milliseconds(1));
        fixture.refresh();
        EXPECT_EQ(fixture.probe->readCount(), reads) << "not before the retry time";
        fixture.clock().set(retryAt);
    }
    EXPECT_EQ(fixture.titleLogLines(), expectedLog);

    fixture.probe->answer(TerminalTabTitleReadResult::titles({}));
    fixture.refresh();
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().backoff, 0);
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().retryAt, std::nullopt);
    EXPECT_EQ(fixture.card("term").terminalTabTitle, std::nullopt) << "an empty list clears the titles";
}

TEST(TerminalTabTitleRefresh, TerminalAppNotRunningClearsTheTitlesAndLeavesTheBackoff) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/pts/3", "build")}));
    fixture.refresh();
    ASSERT_EQ(fixture.card("term").terminalTabTitle, "build");

    fixture.clock().advance(seconds(30));
    fixture.probe->answer(TerminalTabTitleReadResult::failed(0));
    fixture.refresh();
    const auto afterFailure = fixture.state().terminalTabTitles().fetch();
    ASSERT_EQ(afterFailure.backoff, 5);

    fixture.clock().advance(seconds(5));
    fixture.probe->answer(TerminalTabTitleReadResult::terminalNotRunning());
    fixture.refresh();
    EXPECT_EQ(fixture.probe->readCount(), 3);
    EXPECT_EQ(fixture.card("term").terminalTabTitle, std::nullopt)
        << "the card falls back to its other names";
    EXPECT_TRUE(fixture.state().terminalTabTitles().roster().titlesByTTY.empty());
    EXPECT_EQ(fixture.state().terminalTabTitles().roster().loadedAt, fixture.clock().now());
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().backoff, afterFailure.backoff);
    EXPECT_EQ(fixture.state().terminalTabTitles().fetch().retryAt, afterFailure.retryAt);
    EXPECT_EQ(fixture.titleLogLines().size(), 1u) << "only the failure is logged";
}

TEST(TerminalTabTitleRefresh, ARefusalStopsReadingForTheRunAndIsLoggedOnce) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/pts/3", "build")}));
    fixture.refresh();
    fixture.clock().advance(seconds(30));
    fixture.probe->answer(TerminalTabTitleReadResult::automationRefused());
    fixture.refresh();
    EXPECT_TRUE(fixture.state().terminalTabTitles().fetch().automationDenied);
    EXPECT_EQ(fixture.card("term").terminalTabTitle, "build") << "the titles read before stay";
    for (int minute = 0; minute < 10; ++minute) {
        fixture.clock().advance(minutes(1));
        fixture.state().cleanupIdleSessions();
        fixture.settle();
    }
    EXPECT_EQ(fixture.probe->readCount(), 2);
    EXPECT_EQ(
        fixture.titleLogLines(),
        std::vector<std::string>{"TerminalTitles: Terminal.app tab titles: Automation not granted \u2014 "
                                 "reading stops for this run; cards keep their folder names"});
}

TEST(TerminalTabTitleRefresh, EachCompletionGivesTheCandidatesTheirTabsTitlesAndNoOtherCard) {
    TabTitleFixture fixture;
    fixture.terminalCard("a", "/dev/ttys001");
    fixture.terminalCard("b", "/dev/ttys002");
    fixture.terminalCard("muxed", "/dev/ttys001");
    fixture.state().updateSessions(
        [](SessionMap& cards) { cards.at("muxed").capturedEnvironment["TMUX"] = "/tmp/tmux-1/default"; });
    fixture.state().terminalTabTitles().arm();
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/ttys001", "  fix tests"),
                                                              titledTab("/dev/ttys002", "old"),
                                                              titledTab("/dev/ttys002", "docs")}));
    fixture.refresh();
    EXPECT_EQ(fixture.card("a").terminalTabTitle, "  fix tests") << "kept as Terminal.app gave it";
    EXPECT_EQ(fixture.card("b").terminalTabTitle, "docs") << "a later row for a device wins";
    EXPECT_EQ(fixture.card("muxed").terminalTabTitle, std::nullopt) << "the tab shows the multiplexer";

    // The next list lacks b's tab, and a card that leaves Terminal.app loses its title at the next rebuild.
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("a").remoteHostId = "devbox"; });
    fixture.clock().advance(seconds(30));
    fixture.probe->answer(TerminalTabTitleReadResult::titles({titledTab("/dev/ttys001", "fix tests")}));
    fixture.refresh();
    EXPECT_EQ(fixture.card("a").terminalTabTitle, std::nullopt);
    EXPECT_EQ(fixture.card("b").terminalTabTitle, std::nullopt);
}

TEST(TerminalTabTitleRefresh, AnOutcomeThatArrivesAfterTheStateIsGoneIsDropped) {
    TabTitleFixture fixture;
    fixture.terminalCard("term", "/dev/pts/3");
    fixture.state().terminalTabTitles().arm();
    fixture.app.queue.runPending();
    fixture.state().terminalTabTitles().refreshIfNeeded(fixture.clock().now());
    fixture.state().terminalTabTitles().waitForReads();
    fixture.app.state.reset();
    EXPECT_GE(fixture.app.queue.runPending(), 1u) << "the outcome was waiting";
}

} // namespace
} // namespace vidav::testing
