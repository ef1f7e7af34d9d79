// The global shortcuts on a real X server: keys typed with xdotool reach the grabs on the root window (or the
// key filter of our focused window), and the actions run on a real application state whose permission
// requests come from the real vidav-bridge.
#include "../Support/GrabbingClient.h"
#include "HookServerHarness.h"
#include "ViewTestHost.h"

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Qt/Panel/XcbHotKeyGrabber.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "Vidav/Shell/GlobalShortcuts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// Runs xdotool on the test's display and waits for it.
void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all[1];
}

class XcbHotKeyTest : public ::testing::Test {
protected:
    XcbHotKeyTest() {
        SettingsManager::registerDefaults(host.app.settings);
        // Caps Lock is off whatever an earlier test left.
        xdotool({"keyup", "Caps_Lock"});
    }
    ~XcbHotKeyTest() override { shortcuts.teardown(); }

    testing::ViewTestHost host;
    AppState& state = *host.app.state;
    ManualMainQueue& queue = host.app.queue;
    XcbHotKeyGrabber grabber;
    std::vector<std::string> hotKeyLog;
    GlobalHotKeyManager hotKeys{grabber, queue,
                                [this](std::string_view line) { hotKeyLog.emplace_back(line); }};
    JumpPresenter jumps;
    std::vector<ShortcutAction> executed;
    GlobalShortcuts shortcuts{hotKeys, grabber, queue, host.app.settings, [this](ShortcutAction action) {
                                  executed.push_back(action);
                                  executeShortcut(action, state.panel(), state.panel(), state.panel(),
                                                  state.panel(), jumps);
                              }};

    /// Lets Qt read the X events and the main queue run, until `done` or a generous limit.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            queue.runPending();
            if (done())
                return true;
        }
        return false;
    }
    /// Types the keys and waits until the actions ran `count` times in all.
    bool type(const std::string& keys, std::size_t count) {
        return type(std::vector<std::string>{keys}, count);
    }
    bool type(std::vector<std::string> arguments, std::size_t count) {
        arguments.insert(arguments.begin(), "key");
        xdotool(arguments);
        return pumpUntil([&] { return executed.size() >= count; });
    }
};

TEST_F(XcbHotKeyTest, TheDefaultKeysOpenAndCollapseTheListWhateverIsInFront) {
    ASSERT_TRUE(grabber.available());
    host.app.addCard("s2");
    host.app.addCard("s1");
    shortcuts.setup();
    EXPECT_TRUE(hotKeyLog.empty()) << hotKeyLog.front();
    EXPECT_EQ(hotKeys.registeredIds().size(), 4u);

    ASSERT_TRUE(type("ctrl+alt+i", 1));
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state.activeSessionId(), "s1");

    ASSERT_TRUE(type("ctrl+alt+i", 2));
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());

    state.setActiveSessionId("s2");
    ASSERT_TRUE(type("ctrl+alt+i", 3));
    EXPECT_EQ(state.activeSessionId(), "s2") << "an active session is kept";

    state.setSurface(ZidizeSurface::approvalCard("s2"));
    ASSERT_TRUE(type("ctrl+alt+i", 4));
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());

    // With NumLock on the keys still match.
    xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(type("ctrl+alt+i", 5));
    xdotool({"key", "Num_Lock"});
    EXPECT_EQ(executed, std::vector<ShortcutAction>(5, ShortcutAction::togglePanel));
}

TEST_F(XcbHotKeyTest, AHeldKeyFiresOnce) {
    shortcuts.setup();
    xdotool({"keydown", "ctrl+alt+t"});
    // The server starts repeating a held key after 660 ms, 25 times a second; held this long it has
    // repeated many times, whatever the load.
    pumpUntil([] { return false; }, 2s);
    xdotool({"keyup", "ctrl+alt+t"});
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(executed, std::vector<ShortcutAction>{ShortcutAction::jumpToTerminal});
}

TEST_F(XcbHotKeyTest, TheRealBridgesPermissionIsAllowedAndDeniedFromTheKeyboard) {
    AppStateHookServerHost serverHost(state);
    IoThread io;
    HookServer server(serverHost, queue, io, host.app.clock.clock(), host.app.settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    shortcuts.setup();

    const auto ask = [](const std::string& session) {
        return R"({"hook_event_name":"PermissionRequest","session_id":")" + session +
               R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})";
    };
    testing::BridgeChild first({"--source", "claude"}, ask("s1"));
    ASSERT_TRUE(pumpUntil([&] { return state.permissions().size() == 1; }));
    EXPECT_FALSE(first.exited());
    ASSERT_TRUE(type("ctrl+alt+y", 1));
    ASSERT_TRUE(pumpUntil([&] { return first.exited(); }));
    EXPECT_NE(first.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << first.standardOutput();

    testing::BridgeChild second({"--source", "claude"}, ask("s2"));
    ASSERT_TRUE(pumpUntil([&] { return state.permissions().size() == 1; }));
    ASSERT_TRUE(type("ctrl+alt+n", 2));
    ASSERT_TRUE(pumpUntil([&] { return second.exited(); }));
    EXPECT_NE(second.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << second.standardOutput();
    EXPECT_EQ(executed, (std::vector<ShortcutAction>{ShortcutAction::approve, ShortcutAction::deny}));
    server.stop();
}

TEST_F(XcbHotKeyTest, KeysAnotherClientHeldStillWorkInOurFocusedWindowButNotWithCapsLock) {
    auto other =
        std::make_unique<testing::GrabbingClient>(/*XK_i*/ 0x69, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other->granted());
    shortcuts.setup();
    ASSERT_EQ(hotKeyLog.size(), 1u);
    EXPECT_EQ(hotKeyLog[0], "xcb_grab_key failed (X error 10) for keyCode 34");
    EXPECT_EQ(hotKeys.registeredIds().size(), 3u) << "the other three were granted";
    EXPECT_EQ(shortcuts.live().size(), 4u) << "the refused one stays live for the window filter";
    // The refused grab is not retried: once the other client is gone, the keys reach whichever window has
    // the keyboard, and only ours can act on them.
    other.reset();

    QQuickWindow* window = host.show("import QtQuick\nRectangle { color: \"steelblue\" }");
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    ASSERT_TRUE(type("ctrl+alt+i", 1));
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());

    xdotool({"key", "Caps_Lock"});
    xdotool({"key", "ctrl+alt+i"});
    // A granted key typed after it: once its action ran, the Caps Lock press has long been handled.
    ASSERT_TRUE(type("ctrl+alt+t", 2));
    xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(executed,
              (std::vector<ShortcutAction>{ShortcutAction::togglePanel, ShortcutAction::jumpToTerminal}))
        << "Caps Lock is a modifier the binding does not name";
}

} // namespace
} // namespace vidav
