#include "Vidav/Panel/PanelGeometry.h"

#include "Vidav/Settings/SettingsManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vidav {

PanelPlacement PanelPlacement::fromSettings() {
    const SettingsManager& settings = SettingsManager::shared();
    return {settings.allowHorizontalDrag(), settings.panelHorizontalOffset(), settings.avoidMenuBarIcons()};
}

namespace PanelGeometry {

namespace {

/// The candidate nearest to `x` that keeps the panel on the screen, within `maxShift` and clear of every
/// span; candidates in span order, left before right, and the first of equal distances wins.
std::optional<double> avoidingX(double x, double width, const PanelScreen& screen,
                                const std::vector<XSpan>& spans) {
    const auto overlapsAny = [&](double from) {
        return std::ranges::any_of(spans,
                                   [&](const XSpan& span) { return span.overlaps(from, from + width); });
    };
    if (!overlapsAny(x))
        return x;
    const double maxShift = screen.geometry.width * 0.25;
    std::optional<double> best;
    for (const XSpan& span : spans) {
        for (double candidate :
             {span.lower - MenuBarIconAvoidance::gap - width, span.upper + MenuBarIconAvoidance::gap}) {
            const bool qualifies = screen.geometry.left() <= candidate &&
                                   candidate + width <= screen.geometry.right() &&
                                   std::abs(candidate - x) <= maxShift && !overlapsAny(candidate);
            if (qualifies && (!best || std::abs(candidate - x) < std::abs(*best - x)))
                best = candidate;
        }
    }
    return best;
}

/// The position "screen_<n>" names: an optional sign and decimal digits, nothing else.
std::optional<long long> screenPosition(std::string_view choice) {
    constexpr std::string_view prefix = "screen_";
    if (!choice.starts_with(prefix))
        return std::nullopt;
    std::string_view number = choice.substr(prefix.size());
    if (number.starts_with('+'))
        number.remove_prefix(1);
    if (number.empty())
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

} // namespace

PanelSize panelSize(const PanelScreen& screen, long long maxVisibleSessions, double chrome) {
    const double rows = static_cast<double>(std::max(maxVisibleSessions, 2LL));
    return {std::min(screen.geometry.width - screenMargin, maxWidth),
            std::max(rows * rowHeight + chrome, minHeight)};
}

PanelRect panelFrame(const PanelScreen& screen, PanelSize size, const PanelPlacement& placement,
                     const SpanSource& occupied) {
    const PanelRect& area = screen.geometry;
    const double offset = placement.allowHorizontalDrag ? placement.panelHorizontalOffset : 0;
    double x = area.left() + area.width / 2 - size.width / 2 + offset;
    // Linux screens have no camera housing, so avoidance may run on every screen.
    if (placement.avoidMenuBarIcons && offset == 0 && occupied) {
        if (auto avoided =
                avoidingX(x, size.width, screen, MenuBarIconAvoidance::mergeRanges(occupied(screen))))
            x = *avoided;
    }
    x = std::min(std::max(x, area.left()), area.right() - size.width);
    return {x, area.top(), size.width, size.height};
}

std::optional<std::size_t> chosenScreen(const std::vector<PanelScreen>& screens,
                                        std::string_view displayChoice, std::size_t preferredScreen) {
    if (screens.empty())
        return std::nullopt;
    if (auto position = screenPosition(displayChoice);
        position && *position >= 0 && static_cast<unsigned long long>(*position) < screens.size())
        return static_cast<std::size_t>(*position);
    return std::min(preferredScreen, screens.size() - 1);
}

std::optional<PanelRect> refreshFrameIfChanged(const PanelFrameState& state,
                                               const std::vector<PanelScreen>& screens,
                                               std::string_view displayChoice, std::size_t preferredScreen,
                                               const std::function<PanelRect(const PanelScreen&)>& frameFor) {
    if (!state.panelFrame || state.isAnimatingScreenHop || state.isDraggingPanel)
        return std::nullopt;
    const PanelScreen* screen = nullptr;
    if (state.lastChosenScreenName) {
        auto sitting = std::ranges::find(screens, *state.lastChosenScreenName, &PanelScreen::name);
        if (sitting != screens.end())
            screen = &*sitting;
    }
    if (!screen) {
        auto chosen = chosenScreen(screens, displayChoice, preferredScreen);
        if (!chosen)
            return std::nullopt;
        screen = &screens[*chosen];
    }
    PanelRect frame = frameFor(*screen);
    if (frame == *state.panelFrame)
        return std::nullopt;
    return frame;
}

bool isActiveSpaceFullscreen(std::optional<long long> frontmostPid, long long ownPid,
                             const PanelScreen& chosen,
                             const std::optional<std::vector<WindowListEntry>>& windowList) {
    if (!frontmostPid || *frontmostPid == ownPid || !windowList)
        return false;
    return std::ranges::any_of(*windowList, [&](const WindowListEntry& window) {
        return window.ownerPid == frontmostPid && window.layer == 0 && window.width && window.height &&
               *window.width >= chosen.geometry.width && *window.height >= chosen.geometry.height;
    });
}

} // namespace PanelGeometry
} // namespace vidav
