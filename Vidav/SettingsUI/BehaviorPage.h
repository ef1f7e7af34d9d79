// The Behaviour page's state: the switches of how the panel hides and collapses, haptics, the clean-up and
// decay pickers, the rotation, the conversation preview's switches and snapped sliders, and the three rows of
// sessions the panel leaves out. Every control writes its stored setting at once; the page follows every key
// it shows, whoever writes it.
#pragma once

#include "Vidav/SettingsUI/CleanupPickers.h"
#include "Vidav/SettingsUI/SessionVisibilityRows.h"
#include "Vidav/SettingsUI/SettingsSessionCards.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class ReduceMotionSetting;
class SettingsBackend;

class BehaviorPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        /// Absent without application state: the visibility rows then count nothing.
        SettingsSessionCards cards;
        /// The desktop's reduce motion; absent, the miniatures move.
        ReduceMotionSetting* reduceMotion = nullptr;
        /// The locale numbers are written in ("de_DE.UTF-8" …); its language picks the decimal mark.
        std::string numericLocale = systemNumericLocale();
    };
    /// A switch of the page: its stored key and the value it has before anyone set it.
    struct Switch {
        std::string_view key;
        bool initial;
    };
    struct Option {
        int value;
        std::string_view titleKey;
    };

    static constexpr std::array<Switch, 10> switches{{{"hideInFullscreen", true},
                                                      {"hideWhenNoSession", false},
                                                      {"collapseOnMouseLeave", true},
                                                      {"dismissOnOutsideClick", true},
                                                      {"autoCollapseAfterSessionJump", false},
                                                      {"hapticOnHover", false},
                                                      {"conversationWellEnabled", true},
                                                      {"conversationWellHover", false},
                                                      {"conversationWellOnAskRows", true},
                                                      {"showHeadlessRuns", false}}};
    static constexpr std::array<Option, 3> hapticIntensities{
        {{1, "haptic_light"}, {2, "haptic_medium"}, {3, "haptic_strong"}}};
    static constexpr std::array<Option, 4> rotationIntervals{
        {{3, "3_seconds"}, {5, "5_seconds"}, {8, "8_seconds"}, {10, "10_seconds"}}};

    explicit BehaviorPage(Services services);
    ~BehaviorPage();
    BehaviorPage(const BehaviorPage&) = delete;
    BehaviorPage& operator=(const BehaviorPage&) = delete;

    /// Runs after a key the page follows or reduce motion changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    /// Runs after the cards or their pins changed: only the visibility rows' counts follow them.
    void setOnCardsChange(std::function<void()> onChange) { onCardsChange_ = std::move(onChange); }

    /// A switch's stored value; false for a key that is not one of `switches`.
    bool isOn(std::string_view key) const;
    void setOn(std::string_view key, bool on);

    /// The intensity picker shows only while haptics are on.
    bool showsHapticIntensity() const { return isOn("hapticOnHover"); }
    /// The index of the stored value among the options, -1 for one not offered.
    int hapticIntensityIndex() const;
    void chooseHapticIntensity(int value);
    int rotationIndex() const;
    void chooseRotation(int seconds);

    CleanupPickers::CleanupPicker& idle() { return idle_; }
    CleanupPickers::CleanupPicker& decay() { return decay_; }

    // The conversation preview: rows 2 to 4 while it is on, the delay while hover opening is on too.
    bool showsPreviewRows() const { return isOn("conversationWellEnabled"); }
    bool showsDwell() const { return showsPreviewRows() && isOn("conversationWellHover"); }
    double previewHeight() const;
    /// Stores the slider's height snapped to a multiple of 10.
    void movePreviewHeight(double value);
    std::string previewHeightText() const;
    double hoverDelay() const;
    /// Stores the slider's delay snapped to a multiple of 0.1.
    void moveHoverDelay(double value);
    std::string hoverDelayText() const;

    SessionVisibilityRows& visibility() { return visibility_; }
    const SessionVisibilityRows& visibility() const { return visibility_; }

    bool reduceMotion() const;

    /// The decimal mark of a locale's numbers: "," for the languages that write one, else ".".
    static std::string_view decimalMark(std::string_view locale);
    /// LC_ALL, else LC_NUMERIC, else LANG of this process.
    static std::string systemNumericLocale();

private:
    void changed();

    Services services_;
    CleanupPickers::CleanupPicker idle_;
    CleanupPickers::CleanupPicker decay_;
    SessionVisibilityRows visibility_;
    std::vector<std::uint64_t> keyObservers_;
    std::uint64_t cardsObserver_ = 0;
    int reduceMotionObserver_ = 0;
    std::function<void()> onChange_;
    std::function<void()> onCardsChange_;
};

} // namespace vidav
