// What the global hot keys need of the display server: passive key grabs on the root window, the keyboard's
// keycodes and NumLock's modifier bit, and the key events of the grabs and of our own windows. The X11
// implementation lives on the Qt side; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vidav {

/// X11's core modifier bits, as key grabs and key events carry them.
namespace X11Modifier {
inline constexpr std::uint16_t shift = 1 << 0;
inline constexpr std::uint16_t lock = 1 << 1;
inline constexpr std::uint16_t control = 1 << 2;
inline constexpr std::uint16_t mod1 = 1 << 3;
inline constexpr std::uint16_t mod4 = 1 << 6;
/// Shift, Lock, Control and Mod1 to Mod5: the bits of a key event's state that are modifiers.
inline constexpr std::uint16_t all = 0xFF;
} // namespace X11Modifier

/// A key event on a grab of ours, or a change of the keyboard mapping.
struct HotKeyEvent {
    enum class Kind {
        press,
        release,
        /// The keyboard mapping changed: keycodes and NumLock's bit may have moved.
        mappingChanged,
    };
    Kind kind = Kind::press;
    std::uint8_t keycode = 0;
    std::uint16_t state = 0;
    /// The server's time of the event, in milliseconds.
    std::uint32_t time = 0;
};

class HotKeyGrabber {
public:
    using GrabListener = std::function<void(const HotKeyEvent&)>;
    /// Sees each key press in one of our own windows (keycode, state); answers true to consume it, so the
    /// window never gets it.
    using WindowKeyFilter = std::function<bool(std::uint8_t keycode, std::uint16_t state)>;

    virtual ~HotKeyGrabber() = default;

    /// False without an X11 display (a Wayland session, the offscreen platform).
    virtual bool available() const = 0;
    /// The keycodes that type the key of a stored key code (the other desktop's ANSI layout); empty when the
    /// code is not in the key table or no key of this keyboard types it.
    virtual std::vector<std::uint8_t> keycodes(std::uint16_t keyCode) = 0;
    /// The modifier bit NumLock sets; 0 when no modifier holds it.
    virtual std::uint16_t numLockMask() = 0;
    /// A passive grab on the root window; 0 when granted, else the X error code (10, BadAccess: another
    /// client holds it).
    virtual int grab(std::uint8_t keycode, std::uint16_t modifiers) = 0;
    virtual void ungrab(std::uint8_t keycode, std::uint16_t modifiers) = 0;
    /// Starts reporting the grabs' key events and mapping changes; replaces an earlier listener.
    virtual void setGrabListener(GrabListener listener) = 0;
    virtual void clearGrabListener() = 0;
    /// Starts filtering the key presses of our own windows; replaces an earlier filter.
    virtual void setWindowKeyFilter(WindowKeyFilter filter) = 0;
    virtual void clearWindowKeyFilter() = 0;
};

/// The grabber of a session without X11 (Wayland, offscreen): grants nothing and reports nothing, so only
/// the callers' own failure paths run.
class HotKeyGrabberWithoutDisplay final : public HotKeyGrabber {
public:
    bool available() const override { return false; }
    std::vector<std::uint8_t> keycodes(std::uint16_t) override { return {}; }
    std::uint16_t numLockMask() override { return 0; }
    int grab(std::uint8_t, std::uint16_t) override { return 0; }
    void ungrab(std::uint8_t, std::uint16_t) override {}
    void setGrabListener(GrabListener) override {}
    void clearGrabListener() override {}
    void setWindowKeyFilter(WindowKeyFilter) override {}
    void clearWindowKeyFilter() override {}
};

} // namespace vidav
