// System-wide hot keys: each registration becomes passive key grabs on the root window, so its keys fire
// whatever application is in front; a press runs the registration's handler on a later turn of the main
// queue.
#pragma once

#include "Vidav/Panel/HotKeyGrabber.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace vidav {

class GlobalHotKeyManager {
public:
    using Handler = std::function<void()>;
    /// Writes one error line to the "GlobalHotKey" log.
    using LogSink = std::function<void(std::string_view line)>;

    /// The system log by default.
    GlobalHotKeyManager(HotKeyGrabber& grabber, MainQueue& mainQueue, LogSink log = {});
    ~GlobalHotKeyManager();
    GlobalHotKeyManager(const GlobalHotKeyManager&) = delete;
    GlobalHotKeyManager& operator=(const GlobalHotKeyManager&) = delete;

    /// Grabs the keys (a stored key code and its modifier flags) with and without Lock and NumLock. True when
    /// every grab was granted; otherwise nothing stays grabbed, one line is logged and the id is used up.
    [[nodiscard]] bool registerHotKey(std::uint16_t keyCode, std::uint64_t modifiers, Handler handler);
    /// Removes every grab and stops listening for key events. Ids are never reused.
    void unregisterAll();

    /// The X modifier mask of stored modifier flags: shift, control, option (Mod1) and command (Mod4); every
    /// other flag (Caps Lock included) is dropped.
    static std::uint16_t x11Modifiers(std::uint64_t flags);

    /// The ids of the registrations in force.
    std::vector<std::uint32_t> registeredIds() const;
    /// The id the next registration takes.
    std::uint32_t nextId() const { return nextId_; }
    bool isListening() const { return listening_; }

private:
    struct Entry {
        std::uint16_t keyCode = 0;
        std::uint16_t modifiers = 0;
        std::vector<std::uint8_t> keycodes;
        std::shared_ptr<Handler> handler;
    };

    [[nodiscard]] bool grabEntry(Entry& entry, int& error);
    void ungrabEntry(const Entry& entry);
    std::vector<std::uint16_t> lockVariants();
    void handle(const HotKeyEvent& event);
    void regrabAfterMappingChange();

    HotKeyGrabber& grabber_;
    MainQueue& mainQueue_;
    LogSink log_;
    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t nextId_ = 1;
    bool listening_ = false;
    bool reportedUnavailable_ = false;
    /// Keycodes held down since their first press: X repeats presses while a key is held.
    std::set<std::uint8_t> keysDown_;
    /// The last release, kept to tell a repeat's release-press pair (same time) from a new press.
    std::optional<HotKeyEvent> lastRelease_;
    /// Posted work checks this, so it never touches a destroyed manager.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
