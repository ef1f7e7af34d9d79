// The desktop chat app's two sections of the Virare page: the switch that turns watching its chats on, with
// the hint and the button for the permission to read its window while that permission is missing, and the
// chat cards' mascot pick. The chat app has no page of its own.
#pragma once

#include "Vidav/SettingsUI/ClaudechatCreaturePick.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <functional>

namespace vidav {

class ClaudechatAccessibilityHintModel;
class SettingsBackend;

class ClaudechatMasterSection {
public:
    static constexpr const char* source = "claudechat";

    struct Services {
        SettingsBackend& defaults;
        ClaudechatAccessibilityHintModel& accessibility;
        /// Whether the desktop chat app is installed; absent, it is not.
        std::function<bool()> claudeDesktopInstalled;
    };

    /// `onChange` runs after the permission's answer changed.
    ClaudechatMasterSection(Services services, std::function<void()> onChange);
    ~ClaudechatMasterSection();
    ClaudechatMasterSection(const ClaudechatMasterSection&) = delete;
    ClaudechatMasterSection& operator=(const ClaudechatMasterSection&) = delete;

    /// The section is on screen: whether the app is installed and watched is read again (a change made
    /// elsewhere meanwhile shows only now), and so is the permission.
    void shown();
    /// One of the application's windows became active: the user may come back from granting the permission.
    void windowBecameActive();

    /// Installed: the row has its switch; else it reads "Not detected".
    bool exists() const { return exists_; }
    bool enabled() const { return enabled_; }
    /// Stores the switch under "cli_enabled_claudechat", which is all switching this source does.
    void setEnabled(bool enabled);
    /// The hint and its button: while installed, watched and not trusted.
    bool showsHint() const;
    /// The button: asks for the permission.
    void requestAccess();

private:
    Services services_;
    std::function<void()> onChange_;
    ObserverList::ID hintObserver_ = 0;
    bool exists_ = false;
    bool enabled_ = true;
};

/// The chat cards' mascot row: no header, no footer.
class ClaudechatCreatureSection : public CreaturePickRow {
public:
    ClaudechatCreatureSection(L10n& l10n, CreatureCast& cast, std::function<TimePoint()> now = {})
        : CreaturePickRow(ClaudechatCreaturePick::texts, l10n, cast, std::move(now)) {}
};

} // namespace vidav
