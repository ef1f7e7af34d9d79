// The shared centre of the conversation well a card opens. A stand-in: no well opens yet, so closing the
// one hovering opened does nothing.
#pragma once

namespace vidav {

class ConversationPreviewCenter {
public:
    static ConversationPreviewCenter& shared() {
        static ConversationPreviewCenter center;
        return center;
    }

    /// Closes the well hovering opened, or forgets the hovered card and its pending opening.
    void dismissHoverWell() {}
};

} // namespace vidav
