// The Appearance page's state: the density of the compact zidize, the panel's size and the zidize's width and
// height, what each card shows and the size and length of card text. Every control writes its stored setting
// at once (the width and custom height rounded half away from zero); the page follows every key it shows,
// whoever writes it, and keeps no copy of any.
#pragma once

#include "Vidav/Settings/NotchHeightMode.h"
#include "Vidav/SettingsUI/AppearancePreview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class ReduceMotionSetting;
class SettingsBackend;

class AppearancePage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        /// The desktop's reduce motion; absent, the page's changes animate.
        ReduceMotionSetting* reduceMotion = nullptr;
    };
    /// A switch of the page: its stored key and the value every reader assumes before anyone set it.
    struct Switch {
        std::string_view key;
        bool initial;
    };
    /// A picker's choice: the stored value and its text, a key of the tables or, when `literal`, the text.
    struct Option {
        int value;
        std::string_view title;
        bool literal;
    };

    static constexpr std::array<Switch, 6> switches{{{"showModelTag", true},
                                                     {"showTimeTag", true},
                                                     {"showSubagentsBox", true},
                                                     {"subDotsUnderCreature", true},
                                                     {"stageNiche", true},
                                                     {"showDeveloperDetails", false}}};
    static constexpr std::array<Option, 5> visibleSessionOptions{
        {{3, "3", true}, {5, "5", true}, {8, "8", true}, {10, "10", true}, {99, "unlimited", false}}};
    static constexpr std::array<Option, 4> fontSizeOptions{
        {{10, "10pt", true}, {11, "11pt_default", false}, {12, "12pt", true}, {13, "13pt", true}}};
    static constexpr std::array<Option, 5> lineOptions{{{1, "1_line_default", false},
                                                        {2, "2_lines", false},
                                                        {3, "3_lines", false},
                                                        {5, "5_lines", false},
                                                        {0, "no_line_limit", false}}};
    /// The height modes in picker order, with their texts.
    static constexpr std::array<std::string_view, 3> heightModeTitles{
        "notch_height_match_notch", "notch_height_match_menubar", "notch_height_custom"};

    static constexpr int minimumWidthScale = 50;
    static constexpr int maximumWidthScale = 150;
    static constexpr double minimumCustomHeight = 15;
    static constexpr double maximumCustomHeight = 60;

    explicit AppearancePage(Services services);
    ~AppearancePage();
    AppearancePage(const AppearancePage&) = delete;
    AppearancePage& operator=(const AppearancePage&) = delete;

    /// Runs after a key the page follows or reduce motion changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    /// A switch's stored value, else its initial one; false for a key that is not one of `switches`.
    bool isOn(std::string_view key) const;
    void setOn(std::string_view key, bool on);

    /// "showToolStatus": the detailed zidize, true when never written.
    bool detailed() const;
    /// Stores the choice, also when it is the stored one already.
    void chooseDetailed(bool detailed);

    int maxVisibleSessions() const;
    int contentFontSize() const;
    int aiMessageLines() const;
    /// The index of the stored value among a picker's options, -1 for one none offers.
    int visibleSessionsIndex() const;
    int fontSizeIndex() const;
    int lineIndex() const;
    void chooseVisibleSessions(int index);
    void chooseFontSize(int index);
    void chooseLines(int index);
    /// The options' texts as shown in the current language.
    template <std::size_t N> std::vector<std::string> titles(const std::array<Option, N>& options) const {
        std::vector<std::string> shown;
        for (const Option& option : options)
            shown.push_back(title(option));
        return shown;
    }

    /// "collapsedWidthScale", 100 when absent.
    int widthScale() const;
    /// The slider's value rounded half away from zero and clamped to 50...150, then stored.
    void moveWidthScale(double value);
    /// The stored percentage, "100%".
    std::string widthScaleText() const;

    /// The stored mode; any text that names no mode (none included) reads as `matchNotch`, unrewritten.
    NotchHeightMode heightMode() const;
    void chooseHeightMode(NotchHeightMode mode);
    bool showsCustomHeight() const { return heightMode() == NotchHeightMode::custom; }
    /// "customNotchHeight", 37 when absent.
    double customHeight() const;
    /// The slider's value rounded half away from zero, stored as a number.
    void moveCustomHeight(double value);
    /// The stored height rounded, in "unit_pt": "37 pt".
    std::string customHeightText() const;

    bool reduceMotion() const;
    /// The sample card for the settings as stored now.
    AppearancePreview preview() const;

    /// Rounds half away from zero, as the page's sliders store; NaN and infinities give nothing.
    static std::optional<long long> roundedHalfAway(double value);

private:
    std::string title(const Option& option) const;
    void changed();

    Services services_;
    std::vector<std::uint64_t> keyObservers_;
    int reduceMotionObserver_ = 0;
    std::function<void()> onChange_;
};

} // namespace vidav
