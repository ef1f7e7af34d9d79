#include "Vidav/Card/KeyboardLoan.h"

namespace vidav {

void KeyboardLoan::borrow(Desktop& desktop, std::uint32_t ours) {
    if (!ours_) {
        const std::uint32_t active = desktop.activeWindow();
        lender_ = active == ours ? 0 : active;
        ours_ = ours;
    }
    desktop.activate(ours);
}

void KeyboardLoan::giveBack(Desktop& desktop) {
    if (!ours_)
        return;
    const std::uint32_t ours = *ours_;
    ours_.reset();
    // A click on another window while the field was open gave the keyboard to that window: it stays there.
    if (desktop.activeWindow() != ours)
        return;
    if (lender_ != 0 && desktop.exists(lender_))
        desktop.activate(lender_);
    else
        desktop.dropFocus();
}

} // namespace vidav
