#include "Vidav/Panel/ScreenDetector.h"

#include "Vidav/Settings/SettingsManager.h"

#include <algorithm>
#include <cmath>

namespace vidav::ScreenDetector {
namespace {

bool contains(const PanelRect& frame, double x, double y) {
    return x >= frame.left() && x < frame.right() && y >= frame.top() && y < frame.bottom();
}

double overlapArea(const PanelRect& a, const PanelRect& b) {
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return width > 0 && height > 0 ? width * height : 0;
}

/// Bounds of a normal window with an owner and a non-empty rectangle, not this process's.
std::optional<PanelRect> usableBounds(const WindowListEntry& window, long long ownPid) {
    if (!window.ownerPid || *window.ownerPid == ownPid || window.layer != 0)
        return std::nullopt;
    if (!window.x || !window.y || !window.width || !window.height || !(*window.width > 0) ||
        !(*window.height > 0))
        return std::nullopt;
    return PanelRect{*window.x, *window.y, *window.width, *window.height};
}

} // namespace

std::optional<std::size_t> autoPreferredIndex(const std::vector<ScreenCandidate>& candidates,
                                              const std::optional<PanelRect>& activeWindowBounds) {
    if (candidates.empty())
        return std::nullopt;
    if (activeWindowBounds) {
        const double midX = activeWindowBounds->x + activeWindowBounds->width / 2;
        const double midY = activeWindowBounds->y + activeWindowBounds->height / 2;
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            if (contains(candidates[index].frame, midX, midY))
                return index;
        }
        std::size_t best = 0;
        double bestArea = 0;
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            const double area = overlapArea(candidates[index].frame, *activeWindowBounds);
            if (area > bestArea) {
                best = index;
                bestArea = area;
            }
        }
        if (bestArea > 0)
            return best;
    }
    const auto notched = std::ranges::find_if(candidates, &ScreenCandidate::hasNotch);
    if (notched != candidates.end())
        return static_cast<std::size_t>(notched - candidates.begin());
    const auto main = std::ranges::find_if(candidates, &ScreenCandidate::isMain);
    if (main != candidates.end())
        return static_cast<std::size_t>(main - candidates.begin());
    return 0;
}

std::optional<PanelRect>
frontmostApplicationWindowBounds(std::optional<long long> frontmostPid, long long ownPid,
                                 const std::optional<std::vector<WindowListEntry>>& windowList) {
    if (!frontmostPid || !windowList)
        return std::nullopt;
    const bool ownIsFrontmost = *frontmostPid == ownPid;
    for (const WindowListEntry& window : *windowList) {
        const auto bounds = usableBounds(window, ownPid);
        if (bounds && (ownIsFrontmost || window.ownerPid == frontmostPid))
            return bounds;
    }
    if (ownIsFrontmost)
        return std::nullopt;
    for (const WindowListEntry& window : *windowList) {
        if (const auto bounds = usableBounds(window, ownPid))
            return bounds;
    }
    return std::nullopt;
}

double topBarHeight(NotchHeightMode mode, std::optional<double> customHeight, const ScreenNotch& notch,
                    double band, std::optional<double> mainBand) {
    switch (mode) {
    case NotchHeightMode::custom: {
        double height = customHeight.value_or(0);
        if (!(height > 0))
            height = defaultCustomNotchHeight;
        return std::clamp(height, minCustomNotchHeight, maxCustomNotchHeight);
    }
    case NotchHeightMode::matchMenuBar:
        if (band > bandThreshold)
            return band;
        break;
    case NotchHeightMode::matchNotch:
        if (notch.safeAreaTopInset > 0)
            return notch.safeAreaTopInset;
        if (band > bandThreshold)
            return band;
        break;
    }
    if (mainBand && *mainBand > bandThreshold)
        return *mainBand;
    return fallbackBarHeight;
}

double topBarHeight(const PanelScreen& screen, const ScreenNotch& notch,
                    const std::optional<PanelScreen>& mainScreen) {
    const SettingsManager& settings = SettingsManager::shared();
    std::optional<double> mainBand;
    if (mainScreen)
        mainBand = mainScreen->menuBarHeight();
    return topBarHeight(settings.notchHeightMode(), settings.customNotchHeight(), notch,
                        screen.menuBarHeight(), mainBand);
}

double notchWidth(double screenWidth, const ScreenNotch& notch) {
    if (notch.hasNotch())
        return screenWidth - notch.auxiliaryTopLeftWidth - notch.auxiliaryTopRightWidth;
    return std::clamp(screenWidth * 0.14, 160.0, 240.0);
}

std::string signature(const PanelRect& frame) {
    const double left = std::floor(frame.left());
    const double top = std::floor(frame.top());
    const double right = std::ceil(frame.right());
    const double bottom = std::ceil(frame.bottom());
    const auto text = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return text(left) + ":" + text(top) + ":" + text(right - left) + ":" + text(bottom - top);
}

PanelRect logicalFromPhysical(const PanelRect& physical, const std::vector<PanelScreen>& screens) {
    const double midX = physical.x + physical.width / 2;
    const double midY = physical.y + physical.height / 2;
    for (const PanelScreen& screen : screens) {
        const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
        const PanelRect area{screen.geometry.x, screen.geometry.y, screen.geometry.width * ratio,
                             screen.geometry.height * ratio};
        if (!contains(area, midX, midY))
            continue;
        return {screen.geometry.x + (physical.x - screen.geometry.x) / ratio,
                screen.geometry.y + (physical.y - screen.geometry.y) / ratio, physical.width / ratio,
                physical.height / ratio};
    }
    return physical;
}

std::vector<WindowListEntry> logicalWindowList(std::vector<WindowListEntry> windows,
                                               const std::vector<PanelScreen>& screens) {
    for (WindowListEntry& window : windows) {
        if (!window.x || !window.y || !window.width || !window.height)
            continue;
        const PanelRect logical =
            logicalFromPhysical({*window.x, *window.y, *window.width, *window.height}, screens);
        window.x = logical.x;
        window.y = logical.y;
        window.width = logical.width;
        window.height = logical.height;
    }
    return windows;
}

std::optional<std::size_t> screenMatching(std::string_view wanted, const std::vector<PanelScreen>& screens) {
    for (std::size_t index = 0; index < screens.size(); ++index) {
        if (signature(screens[index].geometry) == wanted)
            return index;
    }
    return std::nullopt;
}

} // namespace vidav::ScreenDetector
