// herdr as the cards' names read it and rename its tabs: the rows joined to the cards, each card's pane name,
// the tabs' labels, and a rename sent off the main thread, whose success the roster then shows. The herdr
// channel answers; the port lives here because the names' folder stands on this one.
#pragma once

#include "Vidav/Herdr/HerdrLabelRosters.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vidav {

class HerdrTabRenames : public virtual PortProvider {
public:
    using RowsBySession = std::map<std::string, HerdrWitnessAgent>;

    /// The herdr tab a card sits in: its joined row's, else the one its hooks captured, never for a card
    /// inside the desktop chat app (`desktopHosted`).
    static std::optional<std::string> tabID(const SessionSnapshot& card, const HerdrWitnessAgent* row,
                                            bool desktopHosted) {
        if (row && row->tabID)
            return row->tabID;
        if (desktopHosted)
            return std::nullopt;
        const auto captured = card.capturedEnvironment.find("HERDR_TAB_ID");
        if (captured == card.capturedEnvironment.end())
            return std::nullopt;
        return captured->second;
    }

    virtual ~HerdrTabRenames() = default;
    /// herdr's rows joined to the cards, by card.
    virtual RowsBySession rosterRowsBySession() const = 0;
    virtual const std::map<std::string, std::string>& sessionPaneNames() const = 0;
    virtual const HerdrTabRoster& tabRoster() const = 0;
    /// The herdr socket the captured environments point to; absent when none does.
    virtual std::optional<std::string> witnessSocketPath() const = 0;
    /// Runs `request` on the renames' own queue.
    virtual void runRenameRequest(std::function<void()> request) = 0;
    /// A rename herdr accepted: the tab shows `label` now.
    virtual void noteTabRenamed(const std::string& tabID, const std::string& label) = 0;
};

} // namespace vidav
