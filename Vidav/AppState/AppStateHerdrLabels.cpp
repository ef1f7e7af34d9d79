// herdr's workspace and tab labels, fetched at most once a minute (sooner when the witness saw a change)
// with a growing back-off on failure, and the per-card name inputs rebuilt from them and the stored names.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {

namespace {

std::chrono::duration<double> seconds(double count) {
    return std::chrono::duration<double>(count);
}

/// Whether a fetch of this kind may start now: its labels have outlived their time to live, none runs and
/// no back-off holds it.
bool fetchDue(bool fresh, const AppState::HerdrFetchState& fetch, TimePoint now) {
    if (fresh || fetch.inFlight)
        return false;
    return !fetch.retryAt || *fetch.retryAt <= now;
}

} // namespace

void AppState::noteFetchFailure(HerdrFetchState& fetch, TimePoint now) {
    fetch.backoff =
        fetch.backoff == 0 ? herdrFetchFirstBackoff : std::min(fetch.backoff * 2, herdrFetchMaxBackoff);
    fetch.retryAt = now + std::chrono::duration_cast<Duration>(seconds(fetch.backoff));
}

void AppState::noteWorkspaceFetchFailure(TimePoint now) {
    noteFetchFailure(workspaceFetch_, now);
}

void AppState::markTabRosterStale() {
    tabRoster_.loadedAt.reset();
    if (tabFetch_.inFlight)
        tabFetchDirty_ = true;
}

void AppState::runHerdrRequest(HerdrRequestKind kind, std::function<void()> request) {
    auto& queue = herdrRequestQueues_[static_cast<std::size_t>(kind)];
    if (!queue) {
        static constexpr std::array<const char*, 3> labels{"herdr-workspaces", "herdr-tabs", "herdr-rename"};
        queue = std::make_unique<SerialQueue>(labels[static_cast<std::size_t>(kind)]);
    }
    queue->async(std::move(request));
}

void AppState::waitForHerdrRequests() {
    for (const auto& queue : herdrRequestQueues_)
        if (queue)
            queue->waitUntilIdle();
}

void AppState::refreshWorkspaceLabelsIfNeeded(TimePoint now) {
    if (!fetchDue(workspaceRoster_.isFresh(), workspaceFetch_, now))
        return;
    const auto path = witnessSocketPath();
    if (!path) {
        noteWorkspaceFetchFailure(now);
        return;
    }
    workspaceFetch_.inFlight = true;
    runHerdrRequest(HerdrRequestKind::workspaces, [clients = services_.herdrClients, path = *path,
                                                   queue = &mainQueue_, alive = alive_, this] {
        std::optional<std::vector<HerdrWorkspace>> workspaces;
        if (const auto client = clients(path, herdrListTimeoutSeconds))
            if (auto listed = client->workspaceList())
                workspaces = std::move(*listed);
        queue->post([alive, this, workspaces = std::move(workspaces)] {
            if (!*alive)
                return;
            workspaceFetch_.inFlight = false;
            if (workspaces) {
                workspaceRoster_.ingest(*workspaces);
                workspaceFetch_.retryAt.reset();
                workspaceFetch_.backoff = 0;
            } else {
                noteWorkspaceFetchFailure(clock_());
            }
            rebuildSessionWorkspaceLabels(std::nullopt);
        });
    });
}

void AppState::refreshTabLabelsIfNeeded(TimePoint now) {
    if (!fetchDue(tabRoster_.isFresh(), tabFetch_, now))
        return;
    const auto path = witnessSocketPath();
    if (!path) {
        noteFetchFailure(tabFetch_, now);
        return;
    }
    tabFetch_.inFlight = true;
    tabFetchStartedAt_ = clock_();
    runHerdrRequest(HerdrRequestKind::tabs, [clients = services_.herdrClients, path = *path,
                                             queue = &mainQueue_, alive = alive_, this] {
        std::optional<std::vector<HerdrTab>> tabs;
        if (const auto client = clients(path, herdrListTimeoutSeconds))
            if (auto listed = client->tabList())
                tabs = std::move(*listed);
        queue->post([alive, this, tabs = std::move(tabs)] {
            if (*alive)
                completeTabFetch(tabs, clock_(), settings_);
        });
    });
}

void AppState::completeTabFetch(const std::optional<std::vector<HerdrTab>>& tabs, TimePoint now,
                                SettingsBackend& defaults) {
    tabFetch_.inFlight = false;
    const bool dirty = std::exchange(tabFetchDirty_, false);
    if (tabs) {
        tabRoster_.ingest(*tabs);
        tabFetch_.retryAt.reset();
        tabFetch_.backoff = 0;
        // Something changed while the list was on its way: it is used, but it does not count as fresh.
        if (dirty)
            tabRoster_.loadedAt.reset();
        reconcileStoredNames(defaults, tabFetchStartedAt_,
                             [this](const std::string& tabID) { return tabRoster_.label(tabID); });
    } else {
        noteFetchFailure(tabFetch_, now);
    }
    tabFetchStartedAt_.reset();
    rebuildSessionNameInputs(std::nullopt, defaults);
}

void AppState::rebuildSessionNameInputs(const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows,
                                        SettingsBackend& defaults) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    const SessionNameStore::Records records = sessionNamesMigratingAppCards(defaults);
    const std::map<std::string, std::string> holders =
        records.empty() ? std::map<std::string, std::string>{}
                        : SessionNameStore::holders(records, sessionNameClaimants(joined));

    struct Inputs {
        std::optional<std::string> tabLabel;
        std::optional<std::string> terminalTitle;
        std::optional<std::string> userName;
        std::optional<std::string> tabTitle;
    };
    std::map<std::string, Inputs> changed;
    for (const auto& [key, card] : sessions_) {
        const auto row = joined.find(key);
        const auto tabID = herdrTabID(card, row == joined.end() ? nullptr : &row->second);
        Inputs inputs;
        if (tabID)
            inputs.tabLabel = tabRoster_.label(*tabID);
        if (row != joined.end())
            inputs.terminalTitle = row->second.terminalTitleStripped;
        if (const auto held = holders.find(key); held != holders.end())
            if (const auto record = records.find(held->second); record != records.end())
                inputs.userName = record->second.name;
        if (isTerminalTabTitleCandidate(card))
            inputs.tabTitle = terminalTabTitleRoster_.title(*card.ttyPath);
        if (inputs.tabLabel != card.herdrTabLabel || inputs.terminalTitle != card.herdrTerminalTitle ||
            inputs.userName != card.userDisplayName || inputs.tabTitle != card.terminalTabTitle)
            changed.emplace(key, std::move(inputs));
    }
    if (changed.empty())
        return;
    updateSessions([&](SessionMap& cards) {
        for (auto& [key, inputs] : changed) {
            SessionSnapshot& card = cards.at(key);
            card.herdrTabLabel = std::move(inputs.tabLabel);
            card.herdrTerminalTitle = std::move(inputs.terminalTitle);
            card.userDisplayName = std::move(inputs.userName);
            card.terminalTabTitle = std::move(inputs.tabTitle);
        }
    });
}

} // namespace vidav
