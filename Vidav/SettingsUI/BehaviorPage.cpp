#include "Vidav/SettingsUI/BehaviorPage.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vidav {
namespace {

/// Every key the page shows: a write of any of them, from anywhere, redraws it.
constexpr std::array<std::string_view, 10> followedKeys{
    "hapticIntensity",           "rotationInterval",      "sessionTimeout",
    "sessionCleanupCustomArmed", "pendingDecayHours",     "pendingDecayCustomArmed",
    "conversationWellHeight",    "conversationWellDwell", "hiddenSessionCwdPatterns",
    "returnWindowHours"};

template <std::size_t N>
int indexOf(const std::array<BehaviorPage::Option, N>& options, std::optional<long long> stored) {
    if (!stored)
        return -1;
    const auto found = std::ranges::find_if(
        options, [&](const BehaviorPage::Option& option) { return option.value == *stored; });
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

} // namespace

BehaviorPage::BehaviorPage(Services services)
    : services_(std::move(services)), idle_(CleanupPickers::CleanupPicker::idle(services_.defaults)),
      decay_(CleanupPickers::CleanupPicker::decay(services_.defaults)),
      visibility_(services_.l10n, services_.defaults, services_.cards) {
    idle_.storedChanged();
    decay_.storedChanged();
    idle_.staged().setOnChange([this] { changed(); });
    decay_.staged().setOnChange([this] { changed(); });
    const auto follow = [this](std::string_view key) {
        keyObservers_.push_back(services_.defaults.observeKey(std::string(key), [this, key] {
            if (key == idle_.durationKey() || key == idle_.armedKey())
                idle_.storedChanged();
            if (key == decay_.durationKey() || key == decay_.armedKey())
                decay_.storedChanged();
            changed();
        }));
    };
    for (const Switch& each : switches)
        follow(each.key);
    for (const std::string_view key : followedKeys)
        follow(key);
    if (services_.cards.observe)
        cardsObserver_ = services_.cards.observe([this] {
            if (onCardsChange_)
                onCardsChange_();
        });
    if (services_.reduceMotion != nullptr)
        reduceMotionObserver_ = services_.reduceMotion->addObserver([this](bool) { changed(); });
}

BehaviorPage::~BehaviorPage() {
    for (const auto id : keyObservers_)
        services_.defaults.removeKeyObserver(id);
    if (cardsObserver_ != 0 && services_.cards.stopObserving)
        services_.cards.stopObserving(cardsObserver_);
    if (services_.reduceMotion != nullptr)
        services_.reduceMotion->removeObserver(reduceMotionObserver_);
}

void BehaviorPage::changed() {
    if (onChange_)
        onChange_();
}

bool BehaviorPage::isOn(std::string_view key) const {
    const auto found = std::ranges::find_if(switches, [key](const Switch& each) { return each.key == key; });
    if (found == switches.end())
        return false;
    return services_.defaults.boolean(std::string(key)).value_or(found->initial);
}

void BehaviorPage::setOn(std::string_view key, bool on) {
    if (std::ranges::any_of(switches, [key](const Switch& each) { return each.key == key; }))
        services_.defaults.setValue(std::string(key), on);
}

int BehaviorPage::hapticIntensityIndex() const {
    return indexOf(hapticIntensities, services_.defaults.integer("hapticIntensity").value_or(1));
}

void BehaviorPage::chooseHapticIntensity(int value) {
    services_.defaults.setValue("hapticIntensity", value);
}

int BehaviorPage::rotationIndex() const {
    return indexOf(rotationIntervals, services_.defaults.integer("rotationInterval").value_or(5));
}

void BehaviorPage::chooseRotation(int seconds) {
    services_.defaults.setValue("rotationInterval", seconds);
}

double BehaviorPage::previewHeight() const {
    return services_.defaults.number("conversationWellHeight").value_or(140.0);
}

void BehaviorPage::movePreviewHeight(double value) {
    if (!std::isfinite(value))
        return;
    services_.defaults.setValue("conversationWellHeight",
                                std::round(std::clamp(value, 100.0, 300.0) / 10) * 10);
}

std::string BehaviorPage::previewHeightText() const {
    const double height = previewHeight();
    const long long shown = std::isfinite(height) ? std::llround(std::clamp(height, -1e15, 1e15)) : 0;
    return services_.l10n.format("unit_pt", {std::to_string(shown)});
}

double BehaviorPage::hoverDelay() const {
    return services_.defaults.number("conversationWellDwell").value_or(1.5);
}

void BehaviorPage::moveHoverDelay(double value) {
    if (!std::isfinite(value))
        return;
    services_.defaults.setValue("conversationWellDwell", std::round(std::clamp(value, 0.2, 2.0) * 10) / 10);
}

std::string BehaviorPage::hoverDelayText() const {
    const double delay = hoverDelay();
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.1f", std::isfinite(delay) ? std::clamp(delay, -1e15, 1e15) : 0.0);
    std::string text = digits;
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalMark(services_.numericLocale));
    return services_.l10n.format("unit_seconds", {text});
}

bool BehaviorPage::reduceMotion() const {
    return services_.reduceMotion != nullptr && services_.reduceMotion->reduceMotion();
}

std::string_view BehaviorPage::decimalMark(std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find_first_of("_-.@"));
    static constexpr std::array<std::string_view, 24> commaLanguages{
        "de", "fr", "es", "it", "pt", "tr", "ru", "nl", "pl", "cs", "sk", "sv",
        "da", "nb", "nn", "fi", "el", "hu", "ro", "uk", "bg", "hr", "sl", "id"};
    return std::ranges::find(commaLanguages, language) != commaLanguages.end() ? "," : ".";
}

std::string BehaviorPage::systemNumericLocale() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return value;
    return "C";
}

} // namespace vidav
