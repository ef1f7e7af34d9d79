// The keyboard lent to a field of the panel. The panel never takes the focus by itself, so a field that wants
// typing (the rename popover's) has the window manager activate the panel's window, and gives the keyboard
// back when it is done: to the window that held it before, unless the user has moved on to another window
// meanwhile; with nothing to give it back to, the panel still lets go of it.
#pragma once

#include <cstdint>
#include <optional>

namespace vidav {

class KeyboardLoan {
public:
    /// The desktop's windows as the window manager keeps them; a window is its X11 id, 0 is none.
    class Desktop {
    public:
        virtual ~Desktop() = default;
        /// The window that holds the keyboard now; 0 when none does.
        virtual std::uint32_t activeWindow() = 0;
        /// Whether `window` is still one of the window manager's windows.
        virtual bool exists(std::uint32_t window) = 0;
        /// Asks the window manager to activate `window`, which gives it the keyboard.
        virtual void activate(std::uint32_t window) = 0;
        /// Lets the keyboard go to no window at all.
        virtual void dropFocus() = 0;
    };

    /// The field in `ours` wants the keyboard: notes who holds it now (the first time only, while the loan
    /// is out), then has `ours` activated.
    void borrow(Desktop& desktop, std::uint32_t ours);
    /// The field is done. Does nothing unless a loan is out and `ours` still holds the keyboard.
    void giveBack(Desktop& desktop);

    bool isOut() const { return ours_.has_value(); }

private:
    std::optional<std::uint32_t> ours_;
    std::uint32_t lender_ = 0;
};

} // namespace vidav
