#include "Vidav/Panel/GlobalHotKeyManager.h"

#include "Vidav/Settings/ShortcutBinding.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <string>

namespace vidav {
namespace {

std::string grabFailure(int error, std::uint16_t keyCode) {
    return "xcb_grab_key failed (X error " + std::to_string(error) + ") for keyCode " +
           std::to_string(keyCode);
}

} // namespace

GlobalHotKeyManager::GlobalHotKeyManager(HotKeyGrabber& grabber, MainQueue& mainQueue, LogSink log)
    : grabber_(grabber), mainQueue_(mainQueue), log_(std::move(log)) {
    if (!log_)
        log_ = [](std::string_view line) { Logger("GlobalHotKey").error(line); };
}

GlobalHotKeyManager::~GlobalHotKeyManager() {
    *alive_ = false;
    unregisterAll();
}

std::uint16_t GlobalHotKeyManager::x11Modifiers(std::uint64_t flags) {
    std::uint16_t mask = 0;
    if ((flags & ShortcutModifier::command) != 0)
        mask |= X11Modifier::mod4;
    if ((flags & ShortcutModifier::shift) != 0)
        mask |= X11Modifier::shift;
    if ((flags & ShortcutModifier::option) != 0)
        mask |= X11Modifier::mod1;
    if ((flags & ShortcutModifier::control) != 0)
        mask |= X11Modifier::control;
    return mask;
}

std::vector<std::uint16_t> GlobalHotKeyManager::lockVariants() {
    const std::uint16_t numLock = grabber_.numLockMask();
    std::vector<std::uint16_t> variants{0, X11Modifier::lock};
    if (numLock != 0 && numLock != X11Modifier::lock) {
        variants.push_back(numLock);
        variants.push_back(static_cast<std::uint16_t>(numLock | X11Modifier::lock));
    }
    return variants;
}

bool GlobalHotKeyManager::grabEntry(Entry& entry, int& error) {
    entry.keycodes = grabber_.keycodes(entry.keyCode);
    if (entry.keycodes.empty()) {
        error = 0;
        return false;
    }
    const std::vector<std::uint16_t> variants = lockVariants();
    std::vector<std::pair<std::uint8_t, std::uint16_t>> granted;
    for (const std::uint8_t keycode : entry.keycodes)
        for (const std::uint16_t variant : variants) {
            const auto modifiers = static_cast<std::uint16_t>(entry.modifiers | variant);
            error = grabber_.grab(keycode, modifiers);
            if (error != 0) {
                for (const auto& [grantedKeycode, grantedModifiers] : granted)
                    grabber_.ungrab(grantedKeycode, grantedModifiers);
                return false;
            }
            granted.emplace_back(keycode, modifiers);
        }
    return true;
}

void GlobalHotKeyManager::ungrabEntry(const Entry& entry) {
    for (const std::uint8_t keycode : entry.keycodes)
        for (const std::uint16_t variant : lockVariants())
            grabber_.ungrab(keycode, static_cast<std::uint16_t>(entry.modifiers | variant));
}

bool GlobalHotKeyManager::registerHotKey(std::uint16_t keyCode, std::uint64_t modifiers, Handler handler) {
    if (!listening_) {
        grabber_.setGrabListener([this](const HotKeyEvent& event) { handle(event); });
        listening_ = true;
    }
    const std::uint32_t id = nextId_++;
    if (!grabber_.available()) {
        if (!reportedUnavailable_)
            log_("No X11 display: global hot keys are not available");
        reportedUnavailable_ = true;
        return false;
    }
    Entry entry{keyCode, x11Modifiers(modifiers), {}, std::make_shared<Handler>(std::move(handler))};
    int error = 0;
    if (!grabEntry(entry, error)) {
        if (entry.keycodes.empty())
            log_("No key of this keyboard types keyCode " + std::to_string(keyCode));
        else
            log_(grabFailure(error, keyCode));
        return false;
    }
    entries_.emplace(id, std::move(entry));
    return true;
}

void GlobalHotKeyManager::unregisterAll() {
    for (const auto& [id, entry] : entries_)
        ungrabEntry(entry);
    entries_.clear();
    keysDown_.clear();
    lastRelease_.reset();
    if (listening_) {
        grabber_.clearGrabListener();
        listening_ = false;
    }
}

std::vector<std::uint32_t> GlobalHotKeyManager::registeredIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, entry] : entries_)
        ids.push_back(id);
    return ids;
}

void GlobalHotKeyManager::handle(const HotKeyEvent& event) {
    switch (event.kind) {
    case HotKeyEvent::Kind::mappingChanged:
        regrabAfterMappingChange();
        return;
    case HotKeyEvent::Kind::release:
        keysDown_.erase(event.keycode);
        lastRelease_ = event;
        return;
    case HotKeyEvent::Kind::press:
        break;
    }
    // A held key repeats its press, either without releases in between or (without detectable auto-repeat)
    // each after a release stamped with the same time.
    const bool repeat =
        keysDown_.contains(event.keycode) ||
        (lastRelease_ && lastRelease_->keycode == event.keycode && lastRelease_->time == event.time);
    keysDown_.insert(event.keycode);
    lastRelease_.reset();
    if (repeat)
        return;
    const auto ignored = static_cast<std::uint16_t>(X11Modifier::lock | grabber_.numLockMask());
    const auto state = static_cast<std::uint16_t>(event.state & X11Modifier::all & ~ignored);
    const auto match = std::ranges::find_if(entries_, [&](const auto& item) {
        const Entry& entry = item.second;
        return entry.modifiers == state &&
               std::ranges::find(entry.keycodes, event.keycode) != entry.keycodes.end();
    });
    if (match == entries_.end())
        return;
    // The handler runs on a later turn and looks its entry up again: one unregistered meanwhile does nothing.
    mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_), id = match->first] {
        const std::shared_ptr<bool> stillAlive = alive.lock();
        if (!stillAlive || !*stillAlive)
            return;
        const auto entry = entries_.find(id);
        if (entry == entries_.end())
            return;
        const std::shared_ptr<Handler> handler = entry->second.handler;
        (*handler)();
    });
}

void GlobalHotKeyManager::regrabAfterMappingChange() {
    for (auto& [id, entry] : entries_)
        ungrabEntry(entry);
    for (auto it = entries_.begin(); it != entries_.end();) {
        int error = 0;
        if (grabEntry(it->second, error)) {
            ++it;
            continue;
        }
        log_(grabFailure(error, it->second.keyCode) + " after a keyboard mapping change");
        it = entries_.erase(it);
    }
}

} // namespace vidav
