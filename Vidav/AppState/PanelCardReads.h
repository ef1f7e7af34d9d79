// What a view reads of the cards: the cards themselves, the panel's summary of them, what each card shows,
// and the observers that tell a view when any of it changed. Every view that draws cards holds this.
#pragma once

#include "Vidav/AppState/PanelChangeSet.h"
#include "Vidav/CardStore/AppStateField.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class ResolutionCenter;
class SoundManager;
class TerminalVisibility;

/// Main thread only, like the state behind it.
class PanelCardReads {
public:
    using Observer = std::function<void(AppStateField)>;
    using ChangeObserver = std::function<void(const PanelChangeSet&)>;
    using ObserverId = std::uint64_t;

    // ---- Observing ----

    /// Told after a change, once per changed field, on the main queue's next turn.
    virtual ObserverId addObserver(Observer observer) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    /// Told once per delivery, on the main queue's next turn after a change, of every field that changed and
    /// which cards: what a view listens to.
    virtual ObserverId addChangeObserver(ChangeObserver observer) = 0;
    virtual void removeChangeObserver(ObserverId id) = 0;

    // ---- The cards and the panel's summary of them ----

    virtual const SessionMap& cards() const = 0;
    virtual TimePoint now() const = 0;
    virtual std::int64_t activeSessionCount() const = 0;
    virtual std::int64_t totalSessionCount() const = 0;
    /// The panel's overall status: the most urgent of the cards'.
    virtual AgentActivity status() const = 0;
    virtual IdlePanelReason idlePanelReason() const = 0;
    virtual bool hooksUnreachable() const = 0;
    /// What the collapsed pill shows at `now`.
    virtual PillDisplay collapsedPill(TimePoint now) = 0;
    virtual bool glanceCompletionActive() const = 0;
    virtual const std::string& primarySource() const = 0;
    virtual const std::optional<std::string>& rotatingSessionId() const = 0;
    virtual const std::set<std::string>& focusFinishingSessionIds() const = 0;
    virtual const std::vector<AccountMeter>& accountMeters() const = 0;
    virtual std::set<std::string> pendingSessionIds(const std::set<std::string>& sealed,
                                                    TimePoint now) const = 0;
    /// Whether the card rests pending at `now`, sealed done or not: one card of `pendingSessionIds`.
    virtual bool sessionIsPending(const std::string& sessionId, bool sealed, TimePoint now) const = 0;
    virtual std::set<std::string> markedOnPanelIds(const std::set<std::string>& hidden) const = 0;
    virtual std::set<std::string> hiddenSessionIds() const = 0;
    virtual std::optional<std::string> firstDrawableSessionKey() const = 0;

    // ---- What a card shows ----

    virtual std::optional<std::string> resolvedSessionName(const std::string& sessionId) const = 0;
    virtual const std::map<std::string, std::string>& sessionPaneNames() const = 0;
    virtual const std::map<std::string, std::string>& sessionWorkspaceLabels() const = 0;
    /// The words of the card's account tag; none while its account is not unambiguous.
    virtual std::optional<AccountTagWords> accountTagWords(const std::string& sessionId) const = 0;
    virtual std::optional<std::string> childTaskWaitHintKey(const std::string& sessionId) const = 0;
    virtual std::optional<std::string>
    claudechatPermissionAnswerHintKey(const std::string& sessionId) const = 0;
    virtual std::optional<std::string> claudeAgentListAnswerHintKey(const std::string& sessionId) const = 0;
    virtual bool codexWaitIsAnsweredInChatGPT(const std::string& sessionId) const = 0;
    virtual ResolutionCenter& resolution() = 0;
    virtual const ResolutionCenter& resolution() const = 0;
    virtual std::shared_ptr<SoundManager> soundManager() const = 0;
    virtual std::shared_ptr<TerminalVisibility> terminalVisibility() const = 0;

protected:
    PanelCardReads() = default;
    PanelCardReads(const PanelCardReads&) = delete;
    PanelCardReads& operator=(const PanelCardReads&) = delete;
    ~PanelCardReads() = default;
};

} // namespace vidav
