// A real AppState whose cards' processes are watched on a real I/O thread, for the process-tracking tests.
#pragma once

#include "Vidav/Discovery/ProcessTracking.h"

#include "../AppState/AppStateTestSupport.h"
#include "AgentStandIn.h"

#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace vidav::testing {

/// A real AppState whose cards' processes are watched on a real I/O thread; the grace period runs on the
/// manual main queue.
struct TrackingFixture {
    IoThread io;
    std::shared_ptr<ProcessTracking> tracking;
    /// The live transcript tailer, when the fixture follows transcripts.
    std::shared_ptr<TranscriptFeed> feed;
    AppStateFixture app{[this](AppStateServices& services) {
        services.processes = tracking;
        if (feed)
            services.transcripts = feed;
    }};

    explicit TrackingFixture(ProcessWalkReaders readers = ProcessWalkReaders::system(),
                             bool followTranscripts = false)
        : tracking(std::make_shared<ProcessTracking>(io.context(), std::move(readers))),
          feed(followTranscripts
                   ? std::make_shared<TranscriptFeed>(InotifyWatcher::create(io.context()).value())
                   : nullptr) {
        // The cards' activity is compared with the real processes' start times.
        app.clock.set(std::chrono::system_clock::now());
    }

    AppState& state() { return *app.state; }

    /// A working card of `source` that recorded `pid` (and its start time, when given).
    void addCard(const std::string& id, std::int32_t pid, std::optional<TimePoint> startedAt,
                 const std::string& source = "claude") {
        SessionSnapshot& card = app.addCard(id);
        card.source = source;
        card.cliPid = pid;
        card.cliStartTime = startedAt;
    }

    /// Runs the main queue until `condition` holds; false after ten seconds without it.
    bool runUntil(const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < 10000; ++attempt) {
            app.queue.runPending();
            if (condition())
                return true;
            ::usleep(1000);
        }
        return false;
    }

    /// Asks for the card's watch and hands every folder search's answer to the main queue's work.
    void monitorAfterFolderSearch(const std::string& sessionId) {
        tracking->tryMonitorSession(sessionId);
        tracking->waitForFolderSearches();
        app.queue.runPending();
    }

    /// The card has neither a watch nor a recorded process.
    void expectUnwatched(const std::string& sessionId) {
        EXPECT_EQ(tracking->monitoredProcess(sessionId), std::nullopt) << sessionId;
        EXPECT_EQ(app.state->cards().at(sessionId).cliPid, std::nullopt) << sessionId;
    }

    int sessionsTold() {
        const auto told = app.drainTold();
        return static_cast<int>(std::count(told.begin(), told.end(), AppStateField::sessions));
    }
};

inline ProcessIdentity identityOf(const AgentStandIn& agent) {
    const auto identity = ProcessIdentity::current(agent.pid());
    EXPECT_TRUE(identity && identity->startedAt);
    return identity.value_or(ProcessIdentity{});
}

} // namespace vidav::testing
