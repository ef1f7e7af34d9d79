// The built application on a private desktop with its accessibility tree on the test's own bus, for the
// settings pages' end-to-end tests: the settings window opened from the idle bar's gear, the page's nodes
// found by name, scrolled into view with the wheel, clicked and typed into as a person would, and the
// settings file judged by python3's json.
#pragma once

#include "../../Installer/PythonCheck.h"
#include "AccessibilityBus.h"
#include "SettingsWindowDesktop.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

namespace vidav::testing {

class SettingsTreeDesktop : public SettingsWindowDesktop {
protected:
    using AccessibleNode = testing::AccessibleNode;
    using SettingsWindowDesktop::SettingsWindowDesktop;

    ~SettingsTreeDesktop() override {
        // The application leaves the accessibility bus before the bus goes.
        if (app > 0)
            desktop.stopClient(app);
        app = -1;
    }

    static std::filesystem::path home() { return std::getenv("HOME"); }

    /// Starts the application with its tree on the test's bus and opens the settings window from the idle
    /// bar's gear, as `openFromIdleGear` does; the shots are named `prefix` "-idle" and "-idle-hovered".
    void openSettings(const std::string& prefix) {
        ASSERT_TRUE(accessibility.started());
        ASSERT_NO_FATAL_FAILURE(openFromIdleGearWith(accessibility.environment(), prefix));
        settings = settingsWindow;
    }

    /// The first node of the tree, depth first, that `wanted` accepts.
    std::optional<AccessibleNode> find(const std::function<bool(const AccessibleNode&)>& wanted) const {
        const auto tree = accessibility.tree(app, true);
        if (!tree)
            return std::nullopt;
        std::optional<AccessibleNode> found;
        const std::function<void(const AccessibleNode&)> walk = [&](const AccessibleNode& node) {
            if (found)
                return;
            if (wanted(node)) {
                found = node;
                return;
            }
            for (const AccessibleNode& child : node.children)
                walk(child);
        };
        walk(*tree);
        return found;
    }
    /// The tree as lines "role 'name' showing x,y w×h", for a failure's message.
    std::string dump() const {
        const auto tree = accessibility.tree(app, true);
        std::string lines;
        const std::function<void(const AccessibleNode&, int)> walk = [&](const AccessibleNode& node,
                                                                         int depth) {
            lines += std::string(static_cast<std::size_t>(depth), ' ') + node.role + " '" + node.name + "' " +
                     (node.showing ? "showing " : "") + std::to_string(node.x) + "," +
                     std::to_string(node.y) + " " + std::to_string(node.width) + "x" +
                     std::to_string(node.height) + "\n";
            for (const AccessibleNode& child : node.children)
                walk(child, depth + 1);
        };
        if (tree)
            walk(*tree, 0);
        return lines;
    }
    std::optional<AccessibleNode> named(const std::string& name, const std::string& rolePart = "") const {
        return find([&](const AccessibleNode& node) {
            return node.name == name && node.role.find(rolePart) != std::string::npos;
        });
    }
    /// Whether the node `name` is in the tree (the page's items are there wherever the page is scrolled).
    bool shows(const std::string& name, const std::string& rolePart = "") const {
        return named(name, rolePart).has_value();
    }
    /// Whether the node `name` is on the screen now.
    bool onScreen(const std::string& name, const std::string& rolePart = "") const {
        return find([&](const AccessibleNode& node) {
                   return node.name == name && node.showing && node.role.find(rolePart) != std::string::npos;
               })
            .has_value();
    }
    /// The detail pane of the window: right of the sidebar, below the header.
    QRect pane() const {
        const QRect window = windowGeometry(settings);
        return QRect(window.x() + 200, window.y() + 60, window.width() - 200, window.height() - 80);
    }
    /// Turns the wheel over the pane, a notch at a time, until the node `name` lies inside it and has come to
    /// rest there; where its centre is then. A node the last action brings (a row a switch or a picker
    /// shows) is waited for until it is in the tree with a height: it comes a frame or more after the
    /// setting is stored, and a row opens from no height.
    std::optional<QPoint> bringIntoView(const std::string& name, const std::string& rolePart = "") {
        const QRect area = pane();
        std::optional<QRect> last;
        auto lastSince = std::chrono::steady_clock::now();
        const auto appearedBy = lastSince + std::chrono::seconds(30);
        for (int turn = 0; turn < 400;) {
            const auto node = named(name, rolePart);
            if (!node || node->height <= 0) {
                if (std::chrono::steady_clock::now() > appearedBy)
                    return std::nullopt;
                ::poll(nullptr, 0, 100);
                continue;
            }
            ++turn;
            const QRect box(node->x, node->y, node->width, node->height);
            const bool inside = box.top() >= area.top() && box.bottom() <= area.bottom();
            // At rest: in one place for a quarter of a second of looks, since two looks in a row can both
            // fall between two frames of a loaded application's scrolling.
            const auto now = std::chrono::steady_clock::now();
            if (last != box) {
                last = box;
                lastSince = now;
            } else if (inside && now - lastSince >= std::chrono::milliseconds(250)) {
                return box.center();
            }
            if (inside)
                continue;
            const int button = box.center().y() < area.top() ? 4 : 5;
            desktop.run("xdotool mousemove " + std::to_string(area.center().x()) + " " +
                        std::to_string(area.center().y()) + " click " + std::to_string(button));
        }
        return std::nullopt;
    }
    void clickNode(const std::string& name, const std::string& rolePart = "") {
        const auto centre = bringIntoView(name, rolePart);
        ASSERT_TRUE(centre.has_value()) << "no " << name << " on the page";
        clickAt(*centre);
    }
    void typeInto(const std::string& field, const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(clickNode(field, "text"));
        desktop.run("xdotool key ctrl+a BackSpace");
        desktop.run("xdotool type --delay 20 -- '" + text + "'");
    }
    bool settingsSay(const std::string& check) const {
        const std::filesystem::path file = home() / ".config/vidav/settings.json";
        return std::filesystem::exists(file) &&
               testing::runPython("import json,sys; d=json.load(open(sys.argv[1])); " + check,
                                  {testing::readFile(file)})
                       .status == 0;
    }
    // Outlives the application (stopped in the destructor above).
    testing::AccessibilityBus accessibility;
    std::string settings;
};

} // namespace vidav::testing
