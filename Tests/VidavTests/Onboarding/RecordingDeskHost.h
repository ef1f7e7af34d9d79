// A window system of one screen that records what the desk windows ask of it, for the windows' tests.
#pragma once

#include "Vidav/DeskWindow/DeskWindowController.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

/// A window system of one screen (or none) that keeps the frame the controller asks for.
class RecordingDeskHost final : public DeskWindowHost {
public:
    std::optional<DeskRect> screen = DeskRect{0, 30, 1440, 870};
    /// The frame's title bar, as a window manager adds it.
    double titleBar = 22;
    std::optional<DeskRect> frame;
    std::vector<DeskWindowLook> built;
    std::vector<std::string> calls;
    bool otherTitledWindow = false;
    /// How far a resize moves the frame's top, as a window system that keeps the bottom edge would.
    double resizeShift = 0;
    /// Where the panel's window ends; none: no panel.
    std::optional<double> panel;

    void buildWindow(const DeskWindowLook& look) override {
        built.push_back(look);
        frame = DeskRect{0, 0, look.contentSize.width, look.contentSize.height + titleBar};
        calls.push_back("build");
    }
    void frontWindow() override { calls.push_back("front"); }
    void closeWindow() override { calls.push_back("close"); }
    std::optional<DeskRect> windowFrame() const override { return frame; }
    void moveWindowFrame(double x, double y) override {
        frame->x = x;
        frame->y = y;
    }
    void setContentSize(DeskSize size) override {
        if (size.height + titleBar != frame->height)
            frame->y -= resizeShift;
        frame->width = size.width;
        frame->height = size.height + titleBar;
    }
    std::optional<DeskRect> windowScreenArea() const override { return screen; }
    std::optional<DeskRect> mainScreenArea() const override { return screen; }
    void presentAsRegularApplication() override { calls.push_back("regular"); }
    bool titledWindowVisible() const override { return otherTitledWindow; }
    void presentAsAccessoryApplication() override { calls.push_back("accessory"); }
    std::optional<double> panelBottom() const override { return panel; }
};

} // namespace vidav::testing
