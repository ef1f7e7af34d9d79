// The page of the two agents inside the desktop chat app, Virare and its chats (shown for both pages): the
// two master switches, how Virare cards show their model and elapsed-time chips, whether a Virare question
// chimes, and the mascots of both kinds of cards. Every switch stores its key at once; the page follows its
// keys, the cast and the language, whoever changes them. Main thread only.
#pragma once

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/SettingsUI/ClaudechatPage.h"
#include "Vidav/SettingsUI/VirareCreaturePick.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class VirarePage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        CreatureCast& cast;
        ClaudechatAccessibilityHintModel& accessibility;
        /// Whether the desktop chat app is installed; absent, it is not.
        std::function<bool()> claudeDesktopInstalled;
        /// Stamps the creature rules a pick writes; absent, the system clock.
        std::function<TimePoint()> now;
    };
    static constexpr const char* source = "virare";

    /// The page's own switches: each key with the value it has before anyone set it (the start-up
    /// registration's default).
    struct Switch {
        std::string_view key;
        bool initial;
    };
    static constexpr std::string_view followsAppearanceKey = "virareCardFollowsAppearance";
    static constexpr std::string_view showModelTagKey = "virareShowModelTag";
    static constexpr std::string_view showTimeTagKey = "virareShowTimeTag";
    static constexpr std::string_view followsSoundKey = "virareChimeFollowsSound";
    static constexpr std::string_view askChimeKey = "virareAskChime";
    static constexpr std::array<Switch, 5> switches{{{followsAppearanceKey, true},
                                                     {showModelTagKey, true},
                                                     {showTimeTagKey, true},
                                                     {followsSoundKey, true},
                                                     {askChimeKey, true}}};

    /// `onChange` runs after anything shown changed.
    VirarePage(Services services, std::function<void()> onChange);
    ~VirarePage();
    VirarePage(const VirarePage&) = delete;
    VirarePage& operator=(const VirarePage&) = delete;

    /// The page is on screen: both master rows read again whether the app is installed and watched.
    void shown();

    /// Virare's master row: its switch while the app is installed, else "Not detected".
    bool virareExists() const { return virareExists_; }
    bool virareEnabled() const { return virareEnabled_; }
    /// Stores "cli_enabled_virare" and nothing else.
    void setVirareEnabled(bool enabled);

    /// A switch's stored value, else its initial one; false for a key that is not one of `switches`.
    bool isOn(std::string_view key) const;
    /// Stores one of `switches`; any other key is ignored.
    void setOn(std::string_view key, bool on);
    /// "Model tag" and "Elapsed time" show only while the card does not follow the Appearance settings.
    bool showsCardTagSwitches() const { return !isOn(followsAppearanceKey); }
    /// "Chime when Virare asks" and its note show only while the chime does not follow the Sound settings.
    bool showsAskChimeSwitch() const { return !isOn(followsSoundKey); }

    ClaudechatMasterSection& chat() { return chat_; }
    const ClaudechatMasterSection& chat() const { return chat_; }
    CreaturePickRow& virarePick() { return virarePick_; }
    const CreaturePickRow& virarePick() const { return virarePick_; }
    ClaudechatCreatureSection& chatPick() { return chatPick_; }
    const ClaudechatCreatureSection& chatPick() const { return chatPick_; }

private:
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    ClaudechatMasterSection chat_;
    CreaturePickRow virarePick_;
    ClaudechatCreatureSection chatPick_;
    std::vector<SettingsBackend::KeyObserverID> keyObservers_;
    std::uint64_t l10nObserver_ = 0;
    CreatureCast::ObserverID castObserver_ = 0;
    bool virareExists_ = false;
    bool virareEnabled_ = true;
};

} // namespace vidav
