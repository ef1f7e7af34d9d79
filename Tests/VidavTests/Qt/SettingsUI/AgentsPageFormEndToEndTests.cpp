// The built application on a private desktop, the lower half of its Agents page used as a person would: the
// add form filled by typing with xdotool writes the new agent's hooks into its file (judged by python3's
// json), and the command written, run as the agent runs it, gives a card of that agent; the settings search
// then finds Agents by the agent's name; the trash button takes the entries out again. A tool switched on in
// the auto-approve section makes the real bridge's permission request for it come back allowed at once, and
// the webhook switch shows its fields. What the page shows is read from the application's accessibility tree,
// where the pointer must go too.
#include "../../HookServer/HookServerHarness.h"
#include "../../Installer/PythonCheck.h"
#include "AccessibilityBus.h"
#include "SettingsWindowDesktop.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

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

class AgentsPageFormEndToEnd : public testing::SettingsWindowDesktop {
protected:
    ~AgentsPageFormEndToEnd() override {
        // The application leaves the accessibility bus before the bus goes.
        if (app > 0)
            desktop.stopClient(app);
        app = -1;
    }

    static std::filesystem::path home() { return std::getenv("HOME"); }

    /// Starts the application with its tree on the test's bus and opens the settings window from the idle
    /// bar's gear, as `openFromIdleGear` does.
    void openSettings() {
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
        ASSERT_NO_FATAL_FAILURE(clickIdleGear("agents-form-e2e"));
        settings = seen[0].first;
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
    /// rest there; where its centre is then.
    std::optional<QPoint> bringIntoView(const std::string& name, const std::string& rolePart = "") {
        const QRect area = pane();
        std::optional<QRect> last;
        auto lastSince = std::chrono::steady_clock::now();
        for (int turn = 0; turn < 400; ++turn) {
            const auto node = named(name, rolePart);
            if (!node || node->height <= 0)
                return std::nullopt;
            const QRect box(node->x, node->y, node->width, node->height);
            const bool inside = box.top() >= area.top() && box.bottom() <= area.bottom();
            // At rest: in one place for a quarter of a second of looks, since two looks in a row can both
            // fall between two frames of a loaded application's scrolling.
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
    bool pythonAccepts(const std::string& program, const std::filesystem::path& file) {
        const auto result = testing::runPython(program, {testing::readFile(file)});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.status == 0;
    }

    /// Runs `command` from a shell with `payload` on standard input, as an agent runs its hook, in the
    /// background; true once it has ended.
    bool runHook(const std::string& command, const std::string& payload) {
        const std::filesystem::path input = home() / "hook-input.json";
        const std::filesystem::path ended = home() / "hook-ended";
        std::filesystem::remove(ended);
        testing::writeFile(input, payload);
        testing::writeFile(home() / "hook.sh", command + " < '" + input.string() +
                                                   "' > /dev/null 2>&1; touch '" + ended.string() + "'\n");
        if (std::system(("sh '" + (home() / "hook.sh").string() + "' > /dev/null 2>&1 &").c_str()) != 0)
            return false;
        return testing::waitForLooking([&] { return std::filesystem::exists(ended); }, 60s);
    }

    // Outlives the application (stopped in the destructor above).
    testing::AccessibilityBus accessibility;
    std::string settings;
};

TEST_F(AgentsPageFormEndToEnd, TheFormAddsAnAgentWhoseHooksMakeACardAndAnAutoApprovedToolIsAllowedAtOnce) {
    const std::filesystem::path config = home() / ".mytool/settings.json";
    std::filesystem::create_directories(config.parent_path());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(openPage(settings, "Agents")) << titleOf(settings);

    // The empty list, then the form filled by typing.
    ASSERT_TRUE(bringIntoView("No custom CLI configured").has_value()) << dump();
    shot("agents-form-e2e-empty");
    ASSERT_NO_FATAL_FAILURE(typeInto("Name", "My Tool"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Source", "mytool"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Config path", config.string()));
    ASSERT_NO_FATAL_FAILURE(clickNode("Add Custom CLI", "button"));
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return std::filesystem::exists(config) &&
                   testing::runPython("import json,sys; d=json.load(open(sys.argv[1]));"
                                      "c=d['hooks']['SessionStart'][0]['hooks'][0]['command'];"
                                      "assert '.vidav/' in c and 'mytool' in c",
                                      {testing::readFile(config)})
                           .status == 0;
        },
        60s))
        << (std::filesystem::exists(config) ? testing::readFile(config) : "no file");
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Custom CLI saved"); }, 30s));
    EXPECT_TRUE(shows("My Tool"));
    EXPECT_TRUE(shows("mytool \u00B7 " + config.string()));
    EXPECT_TRUE(settingsSay("assert d['cli_enabled_mytool'] is True"));
    ASSERT_TRUE(bringIntoView("Remove My Tool", "button").has_value());
    shot("agents-form-e2e-one-agent");

    // The command written, run as the agent runs it, gives a card of the new agent.
    const auto hooks = parseJSON(testing::readFile(config));
    ASSERT_TRUE(hooks.has_value());
    const std::string command =
        (*hooks)["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>();
    ASSERT_TRUE(
        runHook(command, R"({"hook_event_name":"SessionStart","session_id":"e2e-mytool-card","cwd":")" +
                             home().string() + R"(","source":"startup"})"));
    const std::filesystem::path sessions = home() / ".vidav" / SessionPersistence::fileName;
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            if (!std::filesystem::exists(sessions))
                return false;
            const auto records = SessionPersistence::decodeRecords(testing::readFile(sessions));
            return records && std::ranges::any_of(*records, [](const PersistedSession& record) {
                       return record.sessionId == "e2e-mytool-card" && record.source == "mytool";
                   });
        },
        30s))
        << "no card of the new agent in the sessions file";
    shot("agents-form-e2e-card");

    // The settings search finds Agents by the new agent's name.
    const QRect window = windowGeometry(settings);
    const auto search = find([&](const AccessibleNode& node) {
        return node.showing && node.role.find("text") != std::string::npos && node.x < window.x() + 200 &&
               node.width > 0;
    });
    ASSERT_TRUE(search.has_value()) << "no search field in the sidebar";
    clickAt(QPoint(search->x + search->width / 2, search->y + search->height / 2));
    desktop.run("xdotool type --delay 20 -- 'My Tool'");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            return onScreen("Agents", "list item") && !onScreen("General", "list item") &&
                   !onScreen("Sound", "list item");
        },
        30s));
    shot("agents-form-e2e-search");
    desktop.run("xdotool key ctrl+a BackSpace");
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen("General", "list item"); }, 30s));

    // The trash button takes our entries out and forgets the agent.
    ASSERT_NO_FATAL_FAILURE(clickNode("Remove My Tool", "button"));
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return testing::runPython("import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                      "assert '.vidav/' not in t",
                                      {testing::readFile(config)})
                       .status == 0;
        },
        60s));
    EXPECT_TRUE(testing::waitForLooking([&] { return shows("No custom CLI configured"); }, 30s));
    EXPECT_FALSE(shows("Remove My Tool", "button"));

    // A tool switched on in the auto-approve section: the real bridge's ask for it comes back allowed, and
    // no card waits for an answer.
    ASSERT_NO_FATAL_FAILURE(clickNode("TaskGet"));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['autoApproveTools']=='TaskGet'"); }, 30s));
    testing::BridgeChild bridge({"--source", "claude"},
                                R"({"hook_event_name":"PermissionRequest","session_id":"e2e-ask","cwd":")" +
                                    home().string() +
                                    R"(","tool_name":"TaskGet","tool_input":{"taskId":"1"}})");
    ASSERT_TRUE(testing::waitForLooking([&] { return bridge.exited(); }, 30s)) << "the ask was held";
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();

    // The webhook switch shows its two fields.
    ASSERT_NO_FATAL_FAILURE(clickNode("Forward hook events"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Webhook URL", "text"); }, 30s));
    EXPECT_TRUE(shows("Event filter", "text"));
    EXPECT_TRUE(settingsSay("assert d['webhookEnabled'] is True"));
    // The address is a secret: typed in, it never reaches the settings file (no keyring answers on this
    // desktop, so it lasts this run), while the filter typed after it does.
    ASSERT_NO_FATAL_FAILURE(typeInto("Webhook URL", "http://127.0.0.1:9/hooks?token=s3cr3t"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Event filter", "Stop"));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['webhookEventFilter']=='Stop'"); }, 30s));
    EXPECT_TRUE(settingsSay("assert 'webhookURL' not in d and 's3cr3t' not in json.dumps(d)"));
    ASSERT_TRUE(
        bringIntoView("Comma-separated event names (PreToolUse or pre_tool_use). Empty forwards every "
                      "event.")
            .has_value());
    shot("agents-form-e2e-webhook-on");
}

} // namespace
} // namespace vidav
