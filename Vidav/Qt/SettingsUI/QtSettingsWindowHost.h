// The settings window on the desktop: a Qt Quick window built from SettingsWindow.qml over a new view model
// at each opening, destroyed when it closes.
#pragma once

#include "Vidav/DeskWindow/PanelBottomEdge.h"
#include "Vidav/SettingsUI/SettingsViewState.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace vidav {

class QmlSettingsView;

class QtSettingsWindowHost final : public SettingsWindowHost {
public:
    /// `inputs` gives what each new view reads (the language, the navigation, the controller, the cast).
    QtSettingsWindowHost(QQmlEngine& engine, SettingsWindowController& controller,
                         std::function<SettingsViewState::Inputs()> inputs);
    /// Each new view reads the process-wide inputs over `controller`
    /// (`SettingsViewState::Inputs::processWide`), asked at its opening.
    QtSettingsWindowHost(QQmlEngine& engine, SettingsWindowController& controller);
    ~QtSettingsWindowHost() override;

    std::optional<SettingsScreenSize> primaryScreenSize() const override;
    void openWindow(const SettingsWindowGeometry& geometry, const std::string& title) override;
    void frontWindow() override;
    void setWindowTitle(const std::string& title) override;
    void applyApplicationIcon() override;

    /// The open window, null while closed (tests look at its tree).
    QQuickWindow* window() const { return window_; }
    QmlSettingsView* view() const { return view_.get(); }

    /// Closes and destroys the open window now, as its close button would.
    void closeWindow();
    /// The always-on-top panel, asked at each opening where its window ends: the window opens below it.
    void setPanel(const PanelBottomEdge* panel) { panel_ = panel; }

private:
    void dropWindow();
    /// Puts the window, with its frame, wholly on the primary screen: centred and clear of the panel.
    void place();

    QQmlEngine& engine_;
    SettingsWindowController& controller_;
    std::function<SettingsViewState::Inputs()> inputs_;
    const PanelBottomEdge* panel_ = nullptr;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<QmlSettingsView> view_;
};

} // namespace vidav
