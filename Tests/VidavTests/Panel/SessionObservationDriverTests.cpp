// The panel's change coalescer over a real AppState, on the hand-driven main queue and its time.
#include "Vidav/Panel/SessionObservationDriver.h"

#include "../AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class SessionObservationDriverTests : public ::testing::Test {
protected:
    SessionObservationDriverTests() {
        // Started from a quiet state, so only the test's own changes are told.
        fixture.queue.runPending();
        start = fixture.queue.now();
        driver = make();
    }

    std::shared_ptr<SessionObservationDriver> make() {
        return SessionObservationDriver::make(
            fixture.state->panel(), fixture.queue, [this] { return fixture.queue.now().time_since_epoch(); },
            SessionObservationDriver::panelCoalescing, SessionObservationDriver::panelFields(),
            [this] { runs.push_back(fixture.queue.now() - start); });
    }

    /// A change of the cards, told on the queue's next turn.
    void changeCards() {
        fixture.state->updateSessions([](SessionMap&) {});
        fixture.queue.runPending();
    }

    /// Moves the queue's time to `at` after the start, running what falls due on the way.
    void at(Duration offset) { fixture.queue.advance(start + offset - fixture.queue.now()); }

    testing::AppStateFixture fixture;
    TimePoint start;
    std::vector<Duration> runs;
    std::shared_ptr<SessionObservationDriver> driver;
};

TEST_F(SessionObservationDriverTests, OneChangeRunsAtOnceWithNoTrailingRun) {
    driver->start();
    EXPECT_TRUE(runs.empty()) << "starting runs nothing";
    changeCards();
    EXPECT_EQ(runs, (std::vector<Duration>{0s}));
    at(5s);
    EXPECT_EQ(runs.size(), 1U);
}

TEST_F(SessionObservationDriverTests, ABurstRunsAtItsStartAndOnceAtTheEndOfTheWindow) {
    driver->start();
    for (int i = 0; i < 10; ++i) {
        at(i * 30ms);
        changeCards();
    }
    EXPECT_EQ(runs, (std::vector<Duration>{0s}));
    at(5s);
    EXPECT_EQ(runs, (std::vector<Duration>{0s, 500ms}));
}

TEST_F(SessionObservationDriverTests, WindowsCountFromTheLastRun) {
    driver->start();
    changeCards();
    // Exactly one interval later the window is over: a run at once.
    at(500ms);
    changeCards();
    EXPECT_EQ(runs, (std::vector<Duration>{0s, 500ms}));
    // 0.45 and 0.6 after that run: a trailing run at 1.0 opens a new window, and 0.6 falls in it.
    at(950ms);
    changeCards();
    at(1100ms);
    changeCards();
    at(5s);
    EXPECT_EQ(runs, (std::vector<Duration>{0s, 500ms, 1000ms, 1500ms}));
}

TEST_F(SessionObservationDriverTests, StartingTwiceRegistersOnce) {
    driver->start();
    driver->start();
    changeCards();
    at(5s);
    // A second registration would have told the change twice, the second time as a trailing run.
    EXPECT_EQ(runs, (std::vector<Duration>{0s}));
}

TEST_F(SessionObservationDriverTests, OnlyTheWatchedFieldsRunTheHandler) {
    driver->start();
    fixture.state->setLimitFilterActive(true);
    fixture.state->setEngagedPromptId("prompt");
    fixture.state->setClaudeDesktopRunning(true);
    fixture.queue.runPending();
    at(5s);
    EXPECT_TRUE(runs.empty());
    fixture.state->setSurface(ZidizeSurface::sessionList());
    fixture.queue.runPending();
    EXPECT_EQ(runs.size(), 1U);
}

TEST_F(SessionObservationDriverTests, TheHandlerNeverRunsInsideTheChange) {
    bool insideChange = false;
    std::vector<bool> sawInside;
    driver = SessionObservationDriver::make(
        fixture.state->panel(), fixture.queue, [this] { return fixture.queue.now().time_since_epoch(); },
        500ms, SessionObservationDriver::panelFields(), [&] { sawInside.push_back(insideChange); });
    driver->start();
    fixture.state->updateSessions([&](SessionMap&) {
        insideChange = true;
        fixture.queue.runPending();
    });
    insideChange = false;
    fixture.queue.runPending();
    EXPECT_EQ(sawInside, (std::vector<bool>{false}));
}

TEST_F(SessionObservationDriverTests, AReleasedDriverIgnoresQueuedNoticesButFinishesAnArmedTrailingRun) {
    driver->start();
    fixture.state->updateSessions([](SessionMap&) {});
    driver.reset();
    fixture.queue.runPending();
    at(5s);
    EXPECT_TRUE(runs.empty()) << "a notice queued before the release reached no driver";

    driver = make();
    driver->start();
    changeCards();
    at(5s + 100ms);
    changeCards();
    std::weak_ptr<SessionObservationDriver> weak = driver;
    driver.reset();
    EXPECT_FALSE(weak.expired()) << "the armed trailing run keeps the driver";
    at(6s);
    EXPECT_EQ(runs, (std::vector<Duration>{5s, 5500ms}));
    EXPECT_TRUE(weak.expired()) << "and lets go of it once it has run";
    changeCards();
    at(7s);
    EXPECT_EQ(runs.size(), 2U);
}

} // namespace
} // namespace vidav
