// The zidize's surface for a channel's test: it keeps the surface and the active card it was given and
// every write with its animation; a replacement, an opening by itself and the next pending ask answer with
// the function the test sets, or allow (and find nothing pending) when it sets none.
#pragma once

#include "Vidav/CardStore/PanelSurface.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class ScriptedPanelSurface final : public PanelSurface {
public:
    ZidizeSurface shown = ZidizeSurface::collapsed();
    std::optional<std::string> active;
    /// Every surface the channel asked for, with its animation.
    std::vector<std::pair<ZidizeSurface, std::optional<NotchAnimation>>> writes;
    /// Told of every write after it is kept.
    std::function<void(const ZidizeSurface&, std::optional<NotchAnimation>)> onWrite;
    int pops = 0;
    std::function<bool(const ZidizeSurface& replacing)> mayOpen;
    std::function<bool(const std::string& sessionId)> opensByItself;
    std::function<bool(const std::string& sessionId)> questionOpensByItself;
    std::function<bool()> nextPending;
    int pendingAsks = 0;

    const ZidizeSurface& surface() const override { return shown; }
    void setSurface(ZidizeSurface to, std::optional<NotchAnimation> animation) override {
        shown = to;
        writes.emplace_back(std::move(to), animation);
        if (onWrite)
            onWrite(writes.back().first, animation);
    }
    void popSurface() override { ++pops; }
    const std::optional<std::string>& activeSessionId() const override { return active; }
    void setActiveSessionId(std::optional<std::string> id) override { active = std::move(id); }
    bool mayOpenSurface(const ZidizeSurface& replacing) const override {
        return !mayOpen || mayOpen(replacing);
    }
    bool shouldAutoOpenPendingSurface(const std::string& sessionId, const FrontmostTest&) override {
        return !opensByItself || opensByItself(sessionId);
    }
    bool shouldAutoOpenQuestionSurface(const std::string& sessionId, const FrontmostTest&) override {
        return !questionOpensByItself || questionOpensByItself(sessionId);
    }
    bool showNextPending() override {
        ++pendingAsks;
        return nextPending && nextPending();
    }
};

} // namespace vidav
