// The built application on a private desktop, its Shortcuts and Sound pages driven as a person would: the
// Toggle Panel key cap records Ctrl+Alt+P typed with xdotool, the settings file keeps it, and Ctrl+Alt+P then
// opens and closes the panel's list; the Sound page's preview of "Session complete" plays the user's own file
// into the test's PulseAudio server, and so does the next finished turn.
#include "../../HookServer/HookServerHarness.h"
#include "AccessibilityBus.h"
#include "PrivatePulseAudio.h"
#include "SettingsWindowDesktop.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleNode;

class ShortcutsSoundEndToEnd : public testing::SettingsWindowDesktop {
protected:
    ~ShortcutsSoundEndToEnd() override {
        // The application leaves the accessibility bus and the sound server before they go.
        if (app > 0)
            desktop.stopClient(app);
        app = -1;
    }

    /// Starts the application with its tree on the test's bus and its sounds on `pulse`.
    void openSettings(const testing::PrivatePulseAudio& pulse) {
        ASSERT_TRUE(accessibility.started());
        std::vector<std::string> environment = accessibility.environment();
        environment.push_back("PULSE_SERVER=" + pulse.address().toStdString());
        ASSERT_NO_FATAL_FAILURE(openFromIdleGearWith(environment, "shortcuts-sound-e2e"));
    }
    /// Clicks the middle of the node named `name` once it rests on the screen.
    void clickNamed(const std::string& name) {
        const auto node =
            accessibility.restingNode(app, [&](const AccessibleNode& each) { return each.name == name; });
        ASSERT_TRUE(node.has_value()) << "no " << name << " on the screen";
        clickAt(QPoint(node->x + node->width / 2, node->y + node->height / 2));
    }
    /// Whether the panel's open list shows now: its "Done" filter is on the screen.
    bool listOpen() const {
        const auto tree = accessibility.tree(app);
        bool found = false;
        const std::function<void(const AccessibleNode&)> walk = [&](const AccessibleNode& node) {
            found = found || (node.showing && node.name == "Done");
            for (const AccessibleNode& child : node.children)
                walk(child);
        };
        if (tree)
            walk(*tree);
        return found;
    }
    bool showsNamed(const std::string& name) const {
        return accessibility
            .restingNode(
                app, [&](const AccessibleNode& each) { return each.name == name; }, {}, 30s)
            .has_value();
    }
    /// The value the settings file holds under `key`, null while it holds none.
    JSONValue stored(const std::string& key) const {
        const std::filesystem::path file = FileSettingsBackend::standardPath();
        if (!std::filesystem::exists(file))
            return JSONValue();
        const auto values = parseJSON(testing::readFile(file));
        return values && values->is_object() && values->contains(key) ? (*values)[key] : JSONValue();
    }

    // Outlives the application (stopped in the destructor above).
    testing::AccessibilityBus accessibility;
};

TEST_F(ShortcutsSoundEndToEnd, ARecordedKeyIsKeptAndTheSoundPagesPreviewPlaysTheUsersFile) {
    testing::PrivatePulseAudio pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/install-deps --test installs them)";
    ASSERT_TRUE(pulse.listening()) << pulse.log().toStdString();
    // The user chose a file of their own for "Session complete" in an earlier run.
    const std::filesystem::path mine = std::filesystem::path(std::getenv("HOME")) / "Music" / "done.wav";
    std::filesystem::create_directories(mine.parent_path());
    std::filesystem::copy_file(
        std::filesystem::path(testing::paths::ownFixtures).parent_path().parent_path() /
            "Resources/Sounds/boot_desk.wav",
        mine, std::filesystem::copy_options::overwrite_existing);
    testing::writeSettingsFile(R"({"soundCustomPath_8bit_complete": ")" + mine.string() + R"("})");
    ASSERT_NO_FATAL_FAILURE(openSettings(pulse));

    ASSERT_TRUE(openPage(settingsWindow, "Shortcuts")) << titleOf(settingsWindow);
    ASSERT_NO_FATAL_FAILURE(clickNamed("Toggle Panel, Ctrl+Alt+I"));
    ASSERT_TRUE(showsNamed("Toggle Panel, Recording…"));
    shotOnceDrawn("shortcuts-sound-e2e-recording", settingsWindow);
    desktop.run("xdotool key ctrl+alt+p");
    // The key and its modifiers are two settings, each saved as it is stored: the binding is read once the
    // file holds both.
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return stored("shortcut_togglePanel_keyCode") == JSONValue(35) &&
                   !stored("shortcut_togglePanel_modifiers").is_null();
        },
        30s));
    EXPECT_EQ(stored("shortcut_togglePanel_modifiers"), JSONValue(0xC0000));
    EXPECT_EQ(stored("shortcut_togglePanel_enabled"), JSONValue());
    ASSERT_TRUE(showsNamed("Toggle Panel, Ctrl+Alt+P"));
    shotOnceDrawn("shortcuts-sound-e2e-recorded", settingsWindow);

    // A session for the list to show; the new keys open it and close it again.
    testing::BridgeChild bridge({"--source", "claude"},
                                R"({"hook_event_name":"SessionStart",)"
                                R"("session_id":"e2e-toggle","cwd":"/tmp","source":"startup"})");
    ASSERT_TRUE(testing::waitForLooking([&] { return bridge.exited(); }, 30s));
    ASSERT_TRUE(showsNamed("1")) << "the panel never counted the session";
    EXPECT_FALSE(listOpen());
    desktop.run("xdotool key ctrl+alt+p");
    ASSERT_TRUE(testing::waitForLooking([&] { return listOpen(); }, 30s)) << "Ctrl+Alt+P opened nothing";
    shot("shortcuts-sound-e2e-list-open");
    desktop.run("xdotool key ctrl+alt+p");
    ASSERT_TRUE(testing::waitForLooking([&] { return !listOpen(); }, 30s)) << "Ctrl+Alt+P closed nothing";

    ASSERT_TRUE(openPage(settingsWindow, "Sound")) << titleOf(settingsWindow);
    ASSERT_NO_FATAL_FAILURE(clickNamed("Enable sound effects"));
    ASSERT_TRUE(testing::waitForLooking([&] { return stored("soundEnabled") == JSONValue(true); }, 30s));
    ASSERT_TRUE(showsNamed("Preview — Session complete"));
    shotOnceDrawn("shortcuts-sound-e2e-sound", settingsWindow);
    ASSERT_NO_FATAL_FAILURE(clickNamed("Preview — Session complete"));
    EXPECT_TRUE(pulse.streamOpened());

    // The next turn the user started that finishes plays the same file.
    for (const std::string event : {R"("UserPromptSubmit","prompt":"hello")", R"("Stop")"}) {
        testing::BridgeChild hook({"--source", "claude"}, R"({"hook_event_name":)" + event +
                                                              R"(,"session_id":"e2e-toggle","cwd":"/tmp"})");
        ASSERT_TRUE(testing::waitForLooking([&] { return hook.exited(); }, 30s)) << event;
    }
    EXPECT_TRUE(pulse.streamOpened()) << "the finished turn played nothing";
}

} // namespace
} // namespace vidav
