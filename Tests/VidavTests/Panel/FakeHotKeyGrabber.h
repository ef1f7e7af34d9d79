// A display server for the hot-key code: key grabs kept as readable lines, keys typed by hand, and grabs
// another client already holds.
#pragma once

#include "Vidav/Panel/HotKeyGrabber.h"
#include "Vidav/Settings/ShortcutBinding.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

class FakeHotKeyGrabber final : public HotKeyGrabber {
public:
    bool hasDisplay = true;
    std::uint16_t numLock = 1 << 4; // Mod2, as most keyboards have it
    /// Grabs of another client: (keycode, modifiers).
    std::set<std::pair<std::uint8_t, std::uint16_t>> heldElsewhere;
    /// Grabs in force.
    std::set<std::pair<std::uint8_t, std::uint16_t>> grabs;
    std::vector<std::string> calls;
    GrabListener grabListener;
    WindowKeyFilter windowKeyFilter;
    /// Moves every key's keycode by this much, as a mapping change may.
    int keycodeShift = 0;

    bool available() const override { return hasDisplay; }

    /// The keycode the fake's keyboard gives a stored key code: its keysym's low byte, moved by the shift.
    std::uint8_t keycodeOf(std::uint16_t keyCode) const {
        return static_cast<std::uint8_t>((*ShortcutBinding::keysym(keyCode) & 0x7F) + keycodeShift);
    }

    std::vector<std::uint8_t> keycodes(std::uint16_t keyCode) override {
        if (!ShortcutBinding::keysym(keyCode))
            return {};
        return {keycodeOf(keyCode)};
    }
    std::uint16_t numLockMask() override { return numLock; }
    int grab(std::uint8_t keycode, std::uint16_t modifiers) override {
        calls.push_back("grab " + std::to_string(keycode) + " " + std::to_string(modifiers));
        if (heldElsewhere.contains({keycode, modifiers}))
            return 10;
        grabs.insert({keycode, modifiers});
        return 0;
    }
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers) override {
        calls.push_back("ungrab " + std::to_string(keycode) + " " + std::to_string(modifiers));
        grabs.erase({keycode, modifiers});
    }
    void setGrabListener(GrabListener listener) override { grabListener = std::move(listener); }
    void clearGrabListener() override { grabListener = nullptr; }
    /// Told of each installation (true) and removal (false) of the window key filter.
    std::function<void(bool installed)> onWindowKeyFilter;

    void setWindowKeyFilter(WindowKeyFilter filter) override {
        windowKeyFilter = std::move(filter);
        if (onWindowKeyFilter)
            onWindowKeyFilter(true);
    }
    void clearWindowKeyFilter() override {
        windowKeyFilter = nullptr;
        if (onWindowKeyFilter)
            onWindowKeyFilter(false);
    }

    /// Types a key as the server would: a grabbed key goes to the grab, anything else to our focused window.
    /// Answers whether a filter consumed it (a grab always does).
    bool press(std::uint8_t keycode, std::uint16_t state, std::uint32_t time = 0) {
        if (grabs.contains({keycode, state})) {
            if (grabListener)
                grabListener({HotKeyEvent::Kind::press, keycode, state, time});
            return true;
        }
        return windowKeyFilter && windowKeyFilter(keycode, state);
    }
    void release(std::uint8_t keycode, std::uint16_t state, std::uint32_t time = 0) {
        if (grabs.contains({keycode, state}) && grabListener)
            grabListener({HotKeyEvent::Kind::release, keycode, state, time});
    }
};

} // namespace vidav::testing
