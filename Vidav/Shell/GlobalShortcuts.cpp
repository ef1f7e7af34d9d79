#include "Vidav/Shell/GlobalShortcuts.h"

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"

#include <algorithm>
#include <set>
#include <string>

namespace vidav {

std::vector<LiveShortcutBinding> GlobalShortcutRules::liveBindings(const SettingsBackend& store) {
    std::vector<LiveShortcutBinding> live;
    if (!ShortcutActions::globallyEnabled(store))
        return live;
    std::set<std::string> seen;
    for (const ShortcutAction action : allShortcutActions) {
        if (!ShortcutActions::isEnabledByItsOwnSwitch(action, store))
            continue;
        const ShortcutBinding keys = ShortcutActions::binding(action, store);
        if (!seen.insert(std::to_string(keys.keyCode) + "-" + std::to_string(keys.modifiers)).second)
            continue;
        live.push_back({keys, action});
    }
    return live;
}

std::uint64_t GlobalShortcutRules::modifierFlags(std::uint16_t x11State) {
    std::uint64_t flags = 0;
    if ((x11State & X11Modifier::shift) != 0)
        flags |= ShortcutModifier::shift;
    if ((x11State & X11Modifier::lock) != 0)
        flags |= ShortcutModifier::capsLock;
    if ((x11State & X11Modifier::control) != 0)
        flags |= ShortcutModifier::control;
    if ((x11State & X11Modifier::mod1) != 0)
        flags |= ShortcutModifier::option;
    if ((x11State & X11Modifier::mod4) != 0)
        flags |= ShortcutModifier::command;
    return flags;
}

void executeShortcut(ShortcutAction action, PanelCardReads& reads, PanelPromptAnswers& prompts,
                     PanelArrangement& arrangement, PanelJumps& jumpRecords, JumpPresenter& jumps) {
    switch (action) {
    case ShortcutAction::togglePanel:
        if (arrangement.surface().kind() != ZidizeSurface::Kind::collapsed) {
            arrangement.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
            return;
        }
        arrangement.setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
        arrangement.cancelCompletionQueue();
        if ((!arrangement.activeSessionId() || arrangement.activeSessionId()->empty()) &&
            !reads.cards().empty())
            arrangement.setActiveSessionId(reads.cards().begin()->first);
        return;
    case ShortcutAction::approve:
        prompts.approvePermission(false, std::nullopt);
        return;
    case ShortcutAction::approveAlways:
        prompts.approvePermission(true, std::nullopt);
        return;
    case ShortcutAction::deny:
        prompts.denyPermission(std::nullopt);
        return;
    case ShortcutAction::skipQuestion:
        prompts.skipQuestion(std::nullopt);
        return;
    case ShortcutAction::jumpToTerminal: {
        const std::optional<std::string>& active = arrangement.activeSessionId();
        if (!active)
            return;
        const auto card = reads.cards().find(*active);
        if (card != reads.cards().end())
            jumps.jump(card->second, card->first, reads, arrangement, jumpRecords);
        return;
    }
    case ShortcutAction::jumpToNextNeedsYou: {
        const PanelGroups groups = arrangement.panelGroups(reads.hiddenSessionIds());
        for (const std::string& id : groups.pinned) {
            const auto card = reads.cards().find(id);
            if (card != reads.cards().end() && card->second.status == AgentActivity::needsInput) {
                jumps.jump(card->second, card->first, reads, arrangement, jumpRecords);
                return;
            }
        }
        return;
    }
    }
}

GlobalShortcuts::GlobalShortcuts(GlobalHotKeyManager& hotKeys, HotKeyGrabber& grabber, MainQueue& mainQueue,
                                 SettingsBackend& settings, Execute execute)
    : hotKeys_(hotKeys), grabber_(grabber), mainQueue_(mainQueue), settings_(settings),
      execute_(std::move(execute)) {}

GlobalShortcuts::~GlobalShortcuts() {
    *alive_ = false;
    teardown();
}

void GlobalShortcuts::post(ShortcutAction action) {
    mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_), action] {
        if (alive.lock())
            execute_(action);
    });
}

void GlobalShortcuts::setup() {
    teardown();
    live_ = GlobalShortcutRules::liveBindings(settings_);
    if (live_.empty())
        return;
    for (const LiveShortcutBinding& binding : live_) {
        // A refused hot key is not retried; the window key filter still catches its keys.
        const bool grabbed = hotKeys_.registerHotKey(binding.keys.keyCode, binding.keys.modifiers,
                                                     [this, action = binding.action] { post(action); });
        entries_.push_back({binding, grabbed});
    }
    grabber_.setWindowKeyFilter(
        [this](std::uint8_t keycode, std::uint16_t state) { return filterWindowKey(keycode, state); });
    windowKeyFilterInstalled_ = true;
}

void GlobalShortcuts::teardown() {
    hotKeys_.unregisterAll();
    if (windowKeyFilterInstalled_)
        grabber_.clearWindowKeyFilter();
    windowKeyFilterInstalled_ = false;
    live_.clear();
    entries_.clear();
}

bool GlobalShortcuts::filterWindowKey(std::uint8_t keycode, std::uint16_t state) {
    // Exact comparison: an extra modifier the binding does not name, Caps Lock included, is no match.
    const std::uint64_t flags = GlobalShortcutRules::modifierFlags(state);
    for (const Live& entry : entries_) {
        if (entry.binding.keys.modifiers != flags)
            continue;
        const std::vector<std::uint8_t> keycodes = grabber_.keycodes(entry.binding.keys.keyCode);
        if (std::ranges::find(keycodes, keycode) == keycodes.end())
            continue;
        // A granted grab already runs this press's action; running it here too would answer twice.
        if (entry.grabbed)
            continue;
        post(entry.binding.action);
        return true;
    }
    return false;
}

} // namespace vidav
