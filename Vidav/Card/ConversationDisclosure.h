// The chevron on the card's identity line that opens and closes the conversation well by hand: which way
// it points, what it says and whether it glows.
#pragma once

namespace vidav {

/// The chevron on the card's identity line that opens and closes the well by hand.
struct ConversationDisclosure {
    bool isOpen = false;
    bool isAtRest = false;

    /// Up (π) when open, down when closed.
    double rotationDegrees() const { return isOpen ? 180 : 0; }
    /// The key of the spoken label and tooltip: "Hide conversation" while open, "Show conversation" closed.
    const char* labelKey() const {
        return isOpen ? "conversation_well_close_spoken" : "conversation_well_open_spoken";
    }
    /// The glows' opacities behind the chevron, radius 3 then 6; none at rest.
    double innerGlowOpacity() const { return isAtRest ? 0 : 0.75; }
    double outerGlowOpacity() const { return isAtRest ? 0 : 0.35; }
    static double opacity(bool hovered) { return hovered ? 1 : 0.92; }

    bool operator==(const ConversationDisclosure&) const = default;
};

} // namespace vidav
