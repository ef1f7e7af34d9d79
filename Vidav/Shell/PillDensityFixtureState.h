// The throw-away application state the density strip's miniature draws the real panel over: the three sample
// sessions, derived once, with discovery stopped so it never scans, watches or times anything. It shares no
// process state and casts its mascots from a cast of its own over a private store, so the samples take no
// seat in the user's books and move no recency real sessions are seated by.
#pragma once

#include <memory>

namespace vidav {

class AppState;
class CreatureCast;
class MainQueue;
class PanelState;
class SettingsBackend;

class PillDensityFixtureState {
public:
    /// Builds the state over `settings` (the store the panel's settings are read from) on `queue`.
    PillDensityFixtureState(MainQueue& queue, SettingsBackend& settings);
    ~PillDensityFixtureState();
    PillDensityFixtureState(const PillDensityFixtureState&) = delete;
    PillDensityFixtureState& operator=(const PillDensityFixtureState&) = delete;

    AppState& appState() { return *state_; }
    /// The same state through the views' face of it.
    PanelState& panelState();
    /// The cast the samples are seated from, over a store nobody reads: a view of them casts from it.
    CreatureCast& cast() { return *cast_; }

    /// The one fixture of the process over `queue` and `SettingsStore::defaults()`, built on first use and
    /// kept to the end.
    static PillDensityFixtureState& shared(MainQueue& queue);

private:
    std::shared_ptr<SettingsBackend> castSettings_;
    std::shared_ptr<CreatureCast> cast_;
    std::unique_ptr<AppState> state_;
};

} // namespace vidav
