// The part of a card where resting the pointer opens its conversation well. With the well closed only the
// identity row counts (left of a control run that sits inside it); with the well open the zone grows over the
// content column, the well (at least as tall as it will be) and the gap between them, so a straight move from
// the row into a growing well never leaves it. The centre hears only changes.
#pragma once

#include <functional>

namespace vidav {

class CardDwellZone {
public:
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool isZero() const { return width <= 0 || height <= 0; }
        bool contains(double px, double py) const {
            return !isZero() && px >= x && px < x + width && py >= y && py < y + height;
        }
        bool operator==(const Rect&) const = default;
    };

    /// `tell` is the centre's hover(card, entered, eligible) for this card.
    explicit CardDwellZone(std::function<void(bool entered)> tell) : tell_(std::move(tell)) {}

    // The frames of the pieces, in the card's coordinates.
    Rect laneFrame;
    Rect rowFrame;
    Rect runFrame;
    Rect wellFrame;

    /// A pointer move inside the card. `wellHeight` is "conversationWellHeight".
    void moved(double x, double y, bool hoverEnabled, bool dragActive, bool wellOpen, double wellHeight);
    /// The pointer left the card.
    void ended(bool hoverEnabled);
    bool inside() const { return inside_; }

    /// Whether (x, y) lies in the zone for these frames.
    bool contains(double x, double y, bool wellOpen, double wellHeight) const;

private:
    void settle(bool inside);

    std::function<void(bool)> tell_;
    bool inside_ = false;
};

} // namespace vidav
