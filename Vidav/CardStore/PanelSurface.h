// The zidize's surface as the channels that open, pop and close it reach it: the surface up and its
// writer, the active card, the rules for replacing a surface and for opening the panel by itself, and the
// presentation of the next pending ask. The state implements it over its own surface; a channel's test
// answers it with a fake.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <optional>
#include <string>

namespace vidav {

class PanelSurface : public virtual PortProvider {
public:
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;

    virtual const ZidizeSurface& surface() const = 0;
    virtual void setSurface(ZidizeSurface surface, std::optional<NotchAnimation> animation) = 0;
    /// Asks the zidize to pop into the surface just set.
    virtual void popSurface() = 0;
    virtual const std::optional<std::string>& activeSessionId() const = 0;
    virtual void setActiveSessionId(std::optional<std::string> id) = 0;
    /// Whether a card may replace the surface that is up.
    virtual bool mayOpenSurface(const ZidizeSurface& replacing) const = 0;
    /// Whether a pending ask (or completion) of the card opens the zidize by itself, its terminal judged by
    /// the test; a question asks besides whether questions open it at all.
    virtual bool shouldAutoOpenPendingSurface(const std::string& sessionId,
                                              const FrontmostTest& isTerminalFrontmost) = 0;
    virtual bool shouldAutoOpenQuestionSurface(const std::string& sessionId,
                                               const FrontmostTest& isTerminalFrontmost) = 0;
    /// Presents the next permission, question or completion; false when there was none.
    virtual bool showNextPending() = 0;

protected:
    ~PanelSurface() = default;
};

} // namespace vidav
