#include "Vidav/Shell/PillDensityFixtureState.h"

#include "Vidav/AppState/AppState.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/SettingsUI/PillDensityFixture.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>

namespace vidav {

PillDensityFixtureState::PillDensityFixtureState(MainQueue& queue, SettingsBackend& settings)
    : castSettings_(std::make_shared<InMemorySettingsBackend>()) {
    AppStateServices services;
    // The real cast would forget every real session's seat at the fixture's first refresh (none of them is
    // among its cards) and write the books back: the samples are cast over a store nobody reads.
    cast_ = std::make_shared<CreatureCast>([store = castSettings_]() -> SettingsBackend& { return *store; });
    services.creatures = cast_;
    const VidavClock clock = VidavClock::system();
    state_ = std::make_unique<AppState>(clock, queue, settings, std::move(services));
    // Before any card arrives: a state that shares the process's would pin, remind and watch the samples.
    state_->setSharesProcessState(false);

    const TimePoint now = clock();
    state_->updateSessions([&](SessionMap& sessions) {
        for (const PillDensityFixture::Sample& sample : PillDensityFixture::samples) {
            SessionSnapshot session(now - std::chrono::seconds(PillDensityFixture::startedSecondsAgo), clock);
            session.setStatus(sample.status, now);
            session.source = std::string(sample.source);
            if (sample.sessionTitle) {
                session.sessionTitle = std::string(*sample.sessionTitle);
                session.sessionTitleSource = SessionTitleSource::claudeCustomTitle;
            }
            if (sample.currentTool)
                session.currentTool = std::string(*sample.currentTool);
            if (sample.toolDescription)
                session.toolDescription = std::string(*sample.toolDescription);
            sessions.insert_or_assign(std::string(sample.id), std::move(session));
        }
    });
    state_->setActiveSessionId(std::string(PillDensityFixture::activeSessionId));
    state_->refreshDerivedState(now);
    state_->stopSessionDiscovery();
}

PillDensityFixtureState::~PillDensityFixtureState() = default;

PanelState& PillDensityFixtureState::panelState() {
    return state_->panel();
}

PillDensityFixtureState& PillDensityFixtureState::shared(MainQueue& queue) {
    // Made on first use and never destroyed: the settings window's miniatures may outlive any owner. One per
    // main queue and store: the application has one of each; a test process makes both afresh per test, and a
    // fixture must never reach a queue or store that is gone.
    using Key = std::pair<MainQueue*, SettingsBackend*>;
    static auto* const fixtures = new std::map<Key, std::unique_ptr<PillDensityFixtureState>>;
    SettingsBackend& settings = SettingsStore::defaults();
    auto& fixture = (*fixtures)[Key{&queue, &settings}];
    if (!fixture)
        fixture = std::make_unique<PillDensityFixtureState>(queue, settings);
    return *fixture;
}

} // namespace vidav
