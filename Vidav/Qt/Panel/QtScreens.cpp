#include "Vidav/Qt/Panel/QtScreens.h"

#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Platform/X11WindowList.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <unistd.h>

namespace vidav::QtScreens {
namespace {

PanelRect rectOf(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

} // namespace

PanelScreen panelScreen(const QScreen& screen) {
    return {screen.name().toStdString(), rectOf(screen.geometry()), rectOf(screen.availableGeometry()),
            screen.devicePixelRatio()};
}

std::vector<PanelScreen> panelScreens() {
    std::vector<PanelScreen> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(panelScreen(*screen));
    return result;
}

std::optional<PanelScreen> mainScreen() {
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return panelScreen(*primary);
    return std::nullopt;
}

std::size_t preferredScreen(const X11WindowList* windowList) {
    const auto all = QGuiApplication::screens();
    std::vector<ScreenCandidate> candidates;
    // X11 screens report no housing: `hasNotch` stays false and the primary screen decides when no window
    // does.
    for (const QScreen* screen : all)
        candidates.push_back({rectOf(screen->geometry()), false, screen == QGuiApplication::primaryScreen()});
    std::optional<PanelRect> activeBounds;
    if (windowList != nullptr) {
        if (auto snapshot = windowList->query()) {
            const auto logical =
                ScreenDetector::logicalWindowList(std::move(snapshot->windows), panelScreens());
            activeBounds =
                ScreenDetector::frontmostApplicationWindowBounds(snapshot->activePid, getpid(), logical);
        }
    }
    return ScreenDetector::autoPreferredIndex(candidates, activeBounds).value_or(0);
}

double topBarHeight(const QScreen& screen) {
    return ScreenDetector::topBarHeight(panelScreen(screen), ScreenNotch{}, mainScreen());
}

double notchWidth(const QScreen& screen) {
    return ScreenDetector::notchWidth(screen.geometry().width());
}

} // namespace vidav::QtScreens
