// What the zidize under the notch presents: one card, the collapsed bar or the session list.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>

namespace vidav {

class ZidizeSurface {
public:
    enum class Kind { approvalCard, questionCard, completionCard, collapsed, sessionList };

    ZidizeSurface() = default;

    static ZidizeSurface approvalCard(std::string sessionId) {
        return {Kind::approvalCard, std::move(sessionId)};
    }
    static ZidizeSurface questionCard(std::string sessionId) {
        return {Kind::questionCard, std::move(sessionId)};
    }
    static ZidizeSurface completionCard(std::string sessionId) {
        return {Kind::completionCard, std::move(sessionId)};
    }
    static ZidizeSurface collapsed() { return {}; }
    static ZidizeSurface sessionList() { return {Kind::sessionList, {}}; }

    Kind kind() const { return kind_; }
    /// The card's session id; empty for the collapsed bar and the list.
    const std::string& sessionId() const { return sessionId_; }

    bool isCard() const {
        return kind_ == Kind::approvalCard || kind_ == Kind::questionCard || kind_ == Kind::completionCard;
    }
    /// An approval or question card.
    bool isPromptCard() const { return kind_ == Kind::approvalCard || kind_ == Kind::questionCard; }

    bool operator==(const ZidizeSurface&) const = default;

private:
    ZidizeSurface(Kind kind, std::string sessionId) : kind_(kind), sessionId_(std::move(sessionId)) {}

    Kind kind_ = Kind::collapsed;
    std::string sessionId_;
};

/// The panel's named animations (their curves are `NotchAnimationCurves`). A surface change asks for `open`,
/// `close` or `pop`; the rest animate the view's own state.
enum class NotchAnimation { open, close, pop, micro, hoverPrehover, crossfade, pillWidthRelax };
/// The names views ask for an animation by.
constexpr std::array<EnumName<NotchAnimation>, 7> enumNames(NotchAnimation) {
    return {{{NotchAnimation::open, "open"},
             {NotchAnimation::close, "close"},
             {NotchAnimation::pop, "pop"},
             {NotchAnimation::micro, "micro"},
             {NotchAnimation::hoverPrehover, "hoverPrehover"},
             {NotchAnimation::crossfade, "crossfade"},
             {NotchAnimation::pillWidthRelax, "pillWidthRelax"}}};
}

/// A readable form for diagnostics and test failures, e.g. `approvalCard(s1)`.
std::string describe(const ZidizeSurface& surface);

} // namespace vidav
