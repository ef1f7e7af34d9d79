// The built application on a private desktop, its Behaviour page used as a new user would: two sessions that
// the real bridge reported from one project's folders, a part of that folder typed in as a hidden-folder
// pattern, and the page's row counting both, read from the application's accessibility tree; another picker
// chosen there, and both kept in the settings file over a restart.
#include "../../HookServer/HookServerHarness.h"
#include "../../Installer/PythonCheck.h"
#include "AccessibilityBus.h"
#include "SettingsWindowDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleNode;

class BehaviorPageEndToEnd : public testing::SettingsWindowDesktop {
protected:
    ~BehaviorPageEndToEnd() override {
        // The application leaves the accessibility bus before the bus goes.
        if (app > 0)
            desktop.stopClient(app);
        app = -1;
    }

    static std::filesystem::path home() { return std::getenv("HOME"); }

    /// Starts the application with its tree on the test's bus and opens the settings window on Behavior.
    void openBehavior(const std::string& prefix) {
        desktop.run("xsetroot -solid '#3a5f8a'");
        ASSERT_TRUE(accessibility.started());
        std::vector<std::string> command{"env", "QT_QPA_PLATFORM=xcb"};
        std::ranges::copy(accessibility.environment(), std::back_inserter(command));
        command.push_back(testing::paths::app);
        app = desktop.startClient(command);
        ASSERT_GT(app, 0);
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                const std::string window = testing::panelWindow(desktop, app);
                return !window.empty() &&
                       testing::panelFacts(desktop, window).find("IsViewable") != std::string::npos;
            },
            120s));
        ASSERT_NO_FATAL_FAILURE(clickIdleGear(prefix));
        settings = seen[0].first;
        ASSERT_TRUE(openPage(settings, "Behavior")) << titleOf(settings);
    }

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
    /// The node `name`, wherever the page is scrolled.
    std::optional<AccessibleNode> named(const std::string& name, const std::string& rolePart = "") const {
        return find([&](const AccessibleNode& node) {
            return node.name == name && node.role.find(rolePart) != std::string::npos;
        });
    }
    /// Whether the node `name` is on the screen now (neither hidden nor scrolled away).
    bool onScreen(const std::string& name) const {
        return find([&](const AccessibleNode& node) { return node.name == name && node.showing; })
            .has_value();
    }
    bool shows(const std::string& name, const std::string& rolePart = "") const {
        return named(name, rolePart).has_value();
    }
    /// Turns the wheel over the page until the node `name` rests inside it; where its centre is then.
    std::optional<QPoint> bringIntoView(const std::string& name, const std::string& rolePart = "") {
        const QRect window = windowGeometry(settings);
        const QRect area(window.x() + 200, window.y() + 60, window.width() - 200, window.height() - 80);
        std::optional<QRect> last;
        auto lastSince = std::chrono::steady_clock::now();
        for (int turn = 0; turn < 400; ++turn) {
            const auto node = named(name, rolePart);
            if (!node || node->height <= 0)
                return std::nullopt;
            const QRect box(node->x, node->y, node->width, node->height);
            const bool inside = box.top() >= area.top() && box.bottom() <= area.bottom();
            const auto now = std::chrono::steady_clock::now();
            if (last != box) {
                last = box;
                lastSince = now;
            } else if (inside && now - lastSince >= 250ms) {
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
    bool settingsSay(const std::string& check) const {
        const std::filesystem::path file = home() / ".config/vidav/settings.json";
        return std::filesystem::exists(file) &&
               testing::runPython("import json,sys; d=json.load(open(sys.argv[1])); " + check,
                                  {testing::readFile(file)})
                       .status == 0;
    }
    /// A session the real bridge reports from `folder`, as Claude Code's hook runs it.
    void reportSession(const std::string& id, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        testing::BridgeChild bridge({"--source", "claude"},
                                    R"({"hook_event_name":"SessionStart","session_id":")" + id +
                                        R"(","cwd":")" + folder.string() + R"(","source":"startup"})");
        ASSERT_TRUE(testing::waitForLooking([&] { return bridge.exited(); }, 30s));
    }

    // Outlives the application (stopped in the destructor above).
    testing::AccessibilityBus accessibility;
    std::string settings;
};

TEST_F(BehaviorPageEndToEnd, APatternTypedInCountsTheMatchingSessionsAndOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(openBehavior("behavior-e2e"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-api", home() / "work/client-secret/api"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-web", home() / "work/client-secret/web"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-open", home() / "work/open-source"));

    // The empty list, the pattern typed into the add field and added.
    ASSERT_TRUE(bringIntoView("Nothing hidden").has_value());
    ASSERT_NO_FATAL_FAILURE(clickNode("Part of a folder path", "text"));
    desktop.run("xdotool type --delay 20 -- ' client-secret '");
    ASSERT_NO_FATAL_FAILURE(clickNode("Add", "button"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("2 hidden"); }, 30s)) << "no count of the pattern";
    ASSERT_TRUE(bringIntoView("client-secret").has_value());
    EXPECT_FALSE(onScreen("Nothing hidden")) << "the empty list's line goes with the first pattern";
    EXPECT_TRUE(shows("Remove client-secret", "button"));
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return settingsSay("assert d['hiddenSessionCwdPatterns']=='client-secret'"); }, 30s));
    shot("behavior-e2e-pattern-added");

    // A third session in the folder counts at once.
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-cli", home() / "work/client-secret/cli"));
    EXPECT_TRUE(testing::waitForLooking([&] { return shows("3 hidden"); }, 30s));

    // Another choice of the page: automated runs shown.
    ASSERT_NO_FATAL_FAILURE(clickNode("Show automated runs"));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['showHeadlessRuns'] is True"); }, 30s));

    // Quit and start again: the pattern and the switch are kept and shown.
    desktop.stopClient(app);
    app = -1;
    EXPECT_TRUE(
        settingsSay("assert d['hiddenSessionCwdPatterns']=='client-secret' and d['showHeadlessRuns']"));
    ASSERT_NO_FATAL_FAILURE(openBehavior("behavior-e2e-again"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("client-secret"); }, 30s));
    EXPECT_TRUE(shows("Remove client-secret", "button"));
    shot("behavior-e2e-after-restart");
}

} // namespace
} // namespace vidav
