// A desk window on the desktop: a normal top-level Qt Quick window (so the window manager gives it a taskbar
// entry while it is open) that cannot be resized, minimised or maximised, holding one content item built
// afresh for each new window, and telling its controller when the content's height changes and when it
// closes.
#pragma once

#include "Vidav/DeskWindow/DeskWindowController.h"
#include "Vidav/DeskWindow/PanelBottomEdge.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QQmlEngine;

namespace vidav {

/// What one window holds.
struct DeskWindowContent {
    /// A document that builds the content item, such as "import Vidav\nOnboardingWindowContent {}".
    QString document;
    QVariantMap initialProperties;
    /// What the content reads (its adapters); destroyed after the window.
    std::vector<std::unique_ptr<QObject>> owned;
};

class QtDeskWindowHost final : public DeskWindowHost {
public:
    using ContentBuilder = std::function<DeskWindowContent()>;

    /// `content` is called once per new window. The host installs itself into `controller` on `mainQueue`.
    QtDeskWindowHost(QQmlEngine& engine, DeskWindowController& controller, MainQueue& mainQueue,
                     ContentBuilder content);
    ~QtDeskWindowHost() override;
    QtDeskWindowHost(const QtDeskWindowHost&) = delete;
    QtDeskWindowHost& operator=(const QtDeskWindowHost&) = delete;

    void buildWindow(const DeskWindowLook& look) override;
    void frontWindow() override;
    void closeWindow() override;
    std::optional<DeskRect> windowFrame() const override;
    void moveWindowFrame(double x, double y) override;
    void setContentSize(DeskSize size) override;
    std::optional<DeskRect> windowScreenArea() const override;
    std::optional<DeskRect> mainScreenArea() const override;
    void presentAsRegularApplication() override;
    bool titledWindowVisible() const override;
    void presentAsAccessoryApplication() override;
    std::optional<double> panelBottom() const override { return panel_ ? panel_->bottom() : std::nullopt; }
    /// The panel, asked at each placement where its window ends; none set: no panel.
    void setPanel(const PanelBottomEdge* panel) { panel_ = panel; }

    /// The open window, null while closed (tests look at its tree).
    QQuickWindow* window() const { return window_; }
    /// The content item of the open window.
    QQuickItem* content() const { return content_; }

private:
    void dropWindow();

    QQmlEngine& engine_;
    DeskWindowController& controller_;
    ContentBuilder build_;
    const PanelBottomEdge* panel_ = nullptr;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> content_;
    std::vector<std::unique_ptr<QObject>> owned_;
};

} // namespace vidav
