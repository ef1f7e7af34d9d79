#include "Vidav/SettingsUI/AppearancePage.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/EnumText.h"

#include <algorithm>
#include <cmath>

namespace vidav {
namespace {

/// Every key the page shows besides its switches.
constexpr std::array<std::string_view, 7> appearanceKeys{
    "showToolStatus",      "maxVisibleSessions", "contentFontSize",  "aiMessageLines",
    "collapsedWidthScale", "notchHeightMode",    "customNotchHeight"};

template <std::size_t N>
int appearanceIndexOf(const std::array<AppearancePage::Option, N>& options, long long stored) {
    const auto found = std::ranges::find_if(
        options, [&](const AppearancePage::Option& option) { return option.value == stored; });
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

template <std::size_t N>
void chooseAppearanceOption(SettingsBackend& defaults, const std::string& key,
                            const std::array<AppearancePage::Option, N>& options, int index) {
    if (index >= 0 && index < static_cast<int>(N))
        defaults.setValue(key, options[static_cast<std::size_t>(index)].value);
}

} // namespace

AppearancePage::AppearancePage(Services services) : services_(services) {
    const auto follow = [this](std::string_view key) {
        keyObservers_.push_back(services_.defaults.observeKey(std::string(key), [this] { changed(); }));
    };
    for (const Switch& each : switches)
        follow(each.key);
    for (const std::string_view key : appearanceKeys)
        follow(key);
    if (services_.reduceMotion != nullptr)
        reduceMotionObserver_ = services_.reduceMotion->addObserver([this](bool) { changed(); });
}

AppearancePage::~AppearancePage() {
    for (const auto id : keyObservers_)
        services_.defaults.removeKeyObserver(id);
    if (services_.reduceMotion != nullptr)
        services_.reduceMotion->removeObserver(reduceMotionObserver_);
}

void AppearancePage::changed() {
    if (onChange_)
        onChange_();
}

bool AppearancePage::isOn(std::string_view key) const {
    const auto found = std::ranges::find_if(switches, [key](const Switch& each) { return each.key == key; });
    if (found == switches.end())
        return false;
    return services_.defaults.boolean(std::string(key)).value_or(found->initial);
}

void AppearancePage::setOn(std::string_view key, bool on) {
    if (std::ranges::any_of(switches, [key](const Switch& each) { return each.key == key; }))
        services_.defaults.setValue(std::string(key), on);
}

bool AppearancePage::detailed() const {
    return services_.defaults.boolean("showToolStatus").value_or(true);
}

void AppearancePage::chooseDetailed(bool detailed) {
    services_.defaults.setValue("showToolStatus", detailed);
}

int AppearancePage::maxVisibleSessions() const {
    return static_cast<int>(
        std::clamp<long long>(services_.defaults.integer("maxVisibleSessions").value_or(5), 0, 1'000'000));
}

int AppearancePage::contentFontSize() const {
    return static_cast<int>(
        std::clamp<long long>(services_.defaults.integer("contentFontSize").value_or(11), 1, 200));
}

int AppearancePage::aiMessageLines() const {
    return static_cast<int>(
        std::clamp<long long>(services_.defaults.integer("aiMessageLines").value_or(1), -1, 1'000'000));
}

int AppearancePage::visibleSessionsIndex() const {
    return appearanceIndexOf(visibleSessionOptions,
                             services_.defaults.integer("maxVisibleSessions").value_or(5));
}

int AppearancePage::fontSizeIndex() const {
    return appearanceIndexOf(fontSizeOptions, services_.defaults.integer("contentFontSize").value_or(11));
}

int AppearancePage::lineIndex() const {
    return appearanceIndexOf(lineOptions, services_.defaults.integer("aiMessageLines").value_or(1));
}

void AppearancePage::chooseVisibleSessions(int index) {
    chooseAppearanceOption(services_.defaults, "maxVisibleSessions", visibleSessionOptions, index);
}

void AppearancePage::chooseFontSize(int index) {
    chooseAppearanceOption(services_.defaults, "contentFontSize", fontSizeOptions, index);
}

void AppearancePage::chooseLines(int index) {
    chooseAppearanceOption(services_.defaults, "aiMessageLines", lineOptions, index);
}

std::string AppearancePage::title(const Option& option) const {
    return option.literal ? std::string(option.title) : services_.l10n[option.title];
}

std::optional<long long> AppearancePage::roundedHalfAway(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // std::llround rounds halves away from zero; the clamp keeps it inside a long long.
    return std::llround(std::clamp(value, -1e15, 1e15));
}

int AppearancePage::widthScale() const {
    return static_cast<int>(std::clamp<long long>(
        services_.defaults.integer("collapsedWidthScale").value_or(100), -1'000'000, 1'000'000));
}

void AppearancePage::moveWidthScale(double value) {
    if (const auto rounded = roundedHalfAway(value))
        services_.defaults.setValue(
            "collapsedWidthScale",
            static_cast<int>(std::clamp<long long>(*rounded, minimumWidthScale, maximumWidthScale)));
}

std::string AppearancePage::widthScaleText() const {
    std::string text = std::to_string(widthScale());
    text += '%';
    return text;
}

NotchHeightMode AppearancePage::heightMode() const {
    const auto stored = services_.defaults.string("notchHeightMode");
    return stored ? enumFromRaw<NotchHeightMode>(*stored).value_or(NotchHeightMode::matchNotch)
                  : NotchHeightMode::matchNotch;
}

void AppearancePage::chooseHeightMode(NotchHeightMode mode) {
    services_.defaults.setValue("notchHeightMode", std::string(rawValue(mode)));
}

double AppearancePage::customHeight() const {
    const double stored = services_.defaults.number("customNotchHeight").value_or(37.0);
    return std::isfinite(stored) ? stored : 37.0;
}

void AppearancePage::moveCustomHeight(double value) {
    if (const auto rounded = roundedHalfAway(value))
        services_.defaults.setValue(
            "customNotchHeight",
            std::clamp(static_cast<double>(*rounded), minimumCustomHeight, maximumCustomHeight));
}

std::string AppearancePage::customHeightText() const {
    return services_.l10n.format("unit_pt", {std::to_string(roundedHalfAway(customHeight()).value_or(37))});
}

bool AppearancePage::reduceMotion() const {
    return services_.reduceMotion != nullptr && services_.reduceMotion->reduceMotion();
}

AppearancePreview AppearancePage::preview() const {
    return AppearancePreview{.fontSize = contentFontSize(),
                             .lineLimit = aiMessageLines(),
                             .showModelTag = isOn("showModelTag"),
                             .showTimeTag = isOn("showTimeTag"),
                             .showSubagentsBox = isOn("showSubagentsBox"),
                             .subDotsUnderCreature = isOn("subDotsUnderCreature"),
                             .stageNiche = isOn("stageNiche"),
                             .reduceMotion = reduceMotion()};
}

} // namespace vidav
