// Cards that a desktop app hosts rather than a terminal: the desktop chat app's chats ("claudechat"), its
// Virare agent mode ("virare") and the Codex desktop app's threads. They have no pane to carry a name or a
// place in the panel, and one Codex app thread reaches the application under a hook session id or under an id
// built from its thread id, so each gets a stable app-card key. The channel owns when each chat or Virare
// card was last brought back from the archive (so its source does not withdraw it again at once), and turns
// the app cards' turn ends into completions and their asks into the automatic opening of the panel. It reads
// the cards through the card store and reaches the zidize through its links. Main thread.
#pragma once

#include "Vidav/Card/AppCardKeyLookup.h"
#include "Vidav/Card/AppCardRestores.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/AppCardCompletions.h"
#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class AppCardChannel : public AppCardRestores, public AppCardSignals, public AppCardKeyLookup {
public:
    using FrontmostTest = AppCardSignals::FrontmostTest;

    struct Links {
        /// The hidden cards.
        StateChores* chores = nullptr;
        Port<AppCardCompletions> completions;
        /// The surface an ask opens the session list on, as its rules allow.
        Port<PanelSurface> surface;
    };

    AppCardChannel(CardStore& store, Links links);
    AppCardChannel(const AppCardChannel&) = delete;
    AppCardChannel& operator=(const AppCardChannel&) = delete;

    // ---- Keys ----

    /// The key of the card under `sessionId`; none without such a card.
    std::optional<std::string> appCardKey(const std::string& sessionId) const override;

    // ---- Restore grace ----

    /// A chat or Virare card (not the Virare machine's) was brought back from the archive at `at`.
    void noteRestored(const std::string& sessionId, TimePoint at) override;
    /// Fewer than `window` have passed since the card was last brought back.
    bool restoreGraceHolds(const std::string& sessionId, TimePoint now, Duration window) const override;
    const std::map<std::string, TimePoint>& restoredAt() const { return restoredAt_; }
    /// Records a restore as it stands, without the card checks (tests).
    void setRestoredAt(const std::string& sessionId, TimePoint at) { restoredAt_[sessionId] = at; }
    /// The card is gone: its entry goes with it.
    void forget(const std::string& sessionId) { restoredAt_.erase(sessionId); }

    // ---- Signals ----

    /// Right after an app card's activity was applied: queues its completion when the change earned one and
    /// the card is drawn.
    void noteTurnEnded(const std::string& sessionId, AgentActivity before) override;
    /// After an ask of an app card opened: the card becomes the active one and the session list opens when
    /// the surface that is up, the settings and the frontmost test allow it. A prompt card that is up is
    /// never replaced.
    void autoOpenForAsk(const std::string& sessionId, PromptKind kind,
                        const FrontmostTest& isTerminalFrontmost) override;

private:
    CardStore& store_;
    Links links_;
    std::map<std::string, TimePoint> restoredAt_;
};

} // namespace vidav
