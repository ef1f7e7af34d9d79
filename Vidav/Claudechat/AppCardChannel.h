// Cards that a desktop app hosts rather than a terminal: the desktop chat app's chats ("claudechat"), its
// Virare agent mode ("virare") and the Codex desktop app's threads. They have no pane to carry a name or a
// place in the panel, and one Codex app thread reaches the application under a hook session id or under an id
// built from its thread id, so each gets a stable app-card key. The channel owns when each chat or Virare
// card was last brought back from the archive (so its source does not withdraw it again at once), and turns
// the app cards' turn ends into completions and their asks into the automatic opening of the panel. It reads
// the cards through the card store and reaches the zidize through its links. Main thread.
#pragma once

#include "Vidav/Card/AppCardRestores.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/Claudechat/AppCardCompletions.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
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

class AppCardChannel : public AppCardRestores {
public:
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;

    /// The sources whose cards live inside the desktop chat app.
    static constexpr std::array<std::string_view, 2> desktopHostedSources{"virare", "claudechat"};
    /// The card of the Virare virtual machine: never restored with a grace of its own.
    static constexpr std::string_view virareMachineCardId = "virare:vm";
    /// The one window of the desktop chat app's cards: the store read's reach, their freshness, their
    /// retirement and the grace after a restore.
    static constexpr Duration desktopWindow = std::chrono::seconds(1800);

    struct Links {
        std::function<std::set<std::string>()> hiddenSessionIds;
        AppCardCompletions* completions = nullptr;
        std::function<const ZidizeSurface&()> surface;
        std::function<void(ZidizeSurface, std::optional<NotchAnimation>)> setSurface;
        std::function<void(std::optional<std::string>)> setActiveSessionId;
        /// Whether a new surface may replace the one that is up.
        std::function<bool(const ZidizeSurface&)> mayOpenSurface;
        /// Whether a permission, or a question, of the card opens the zidize by itself.
        std::function<bool(const std::string&, const FrontmostTest&)> mayAutoOpenPermission;
        std::function<bool(const std::string&, const FrontmostTest&)> mayAutoOpenQuestion;
    };

    AppCardChannel(CardStore& store, Links links);
    AppCardChannel(const AppCardChannel&) = delete;
    AppCardChannel& operator=(const AppCardChannel&) = delete;

    // ---- Keys (pure) ----

    static bool isDesktopHostedSource(std::string_view source);
    /// The Codex app thread behind a Codex card: the rest of a "codexapp:" id (none when empty), else for a
    /// card in the Codex app's native mode or in a Codex-managed worktree its provider session id (the
    /// session id when that is absent or empty); none for every other card.
    static std::optional<std::string> codexAppThreadId(const std::string& sessionId,
                                                       const SessionSnapshot& card);
    /// The card's own id for chat and Virare cards, "codexapp:" and the thread for Codex app cards, none for
    /// terminal cards.
    static std::optional<std::string> appCardKey(const std::string& sessionId, const SessionSnapshot& card);
    /// The app hosting a chat or Virare card that names no terminal of its own; none for every other card.
    static std::optional<std::string> desktopHostBundleId(const SessionSnapshot& card);
    /// A turn end earns a completion when it lands the card in `finishedFlare` from another status with its
    /// flare shown.
    static bool appTurnEndEarnsCompletion(AgentActivity before, const SessionSnapshot& after);

    /// The key of the card under `sessionId`; none without such a card.
    std::optional<std::string> appCardKey(const std::string& sessionId) const;
    /// The Codex app cards known under another id than their key, by id: their stored panel place is kept
    /// under the key.
    std::map<std::string, std::string> panelCardOrderKeys() const;

    // ---- Restore grace ----

    /// A chat or Virare card (not the Virare machine's) was brought back from the archive at `at`.
    void noteRestored(const std::string& sessionId, TimePoint at) override;
    /// Fewer than `window` have passed since the card was last brought back.
    bool restoreGraceHolds(const std::string& sessionId, TimePoint now, Duration window) const;
    const std::map<std::string, TimePoint>& restoredAt() const { return restoredAt_; }
    /// Records a restore as it stands, without the card checks (tests).
    void setRestoredAt(const std::string& sessionId, TimePoint at) { restoredAt_[sessionId] = at; }
    /// The card is gone: its entry goes with it.
    void forget(const std::string& sessionId) { restoredAt_.erase(sessionId); }

    // ---- Signals ----

    /// Right after an app card's activity was applied: queues its completion when the change earned one and
    /// the card is drawn.
    void noteTurnEnded(const std::string& sessionId, AgentActivity before);
    /// After an ask of an app card opened: the card becomes the active one and the session list opens when
    /// the surface that is up, the settings and the frontmost test allow it. A prompt card that is up is
    /// never replaced.
    void autoOpenForAsk(const std::string& sessionId, PromptKind kind,
                        const FrontmostTest& isTerminalFrontmost);

private:
    CardStore& store_;
    Links links_;
    std::map<std::string, TimePoint> restoredAt_;
};

} // namespace vidav
