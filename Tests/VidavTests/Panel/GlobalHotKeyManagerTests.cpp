#include "Vidav/Panel/GlobalHotKeyManager.h"

#include "FakeHotKeyGrabber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

constexpr std::uint64_t controlOption = 0xC0000;
constexpr std::uint16_t controlMod1 = X11Modifier::control | X11Modifier::mod1;

class GlobalHotKeyManagerTest : public ::testing::Test {
protected:
    testing::FakeHotKeyGrabber grabber;
    ManualMainQueue queue;
    std::vector<std::string> logLines;
    GlobalHotKeyManager manager{grabber, queue,
                                [this](std::string_view line) { logLines.emplace_back(line); }};
    int fired = 0;

    GlobalHotKeyManager::Handler count() {
        return [this] { ++fired; };
    }
    std::uint8_t keyI() const { return grabber.keycodeOf(34); }
};

TEST(GlobalHotKeyModifiersTest, MapsTheStoredFlagsToX11Modifiers) {
    struct Row {
        std::uint64_t flags;
        std::uint16_t mask;
    };
    const Row rows[] = {
        {0x120000, X11Modifier::shift | X11Modifier::mod4},        // shift + command
        {controlOption, X11Modifier::control | X11Modifier::mod1}, // control + option
        {0x10000, 0},                                              // Caps Lock alone
        {0x800000 | 0x200000, 0},                                  // function key, numeric pad
        {0x1E0000, X11Modifier::shift | X11Modifier::control | X11Modifier::mod1 | X11Modifier::mod4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GlobalHotKeyManager::x11Modifiers(row.flags), row.mask) << row.flags;
}

TEST_F(GlobalHotKeyManagerTest, IdsGrowAndAreNeverReusedAndUnregisteringStopsListening) {
    EXPECT_TRUE(manager.registerHotKey(34, controlOption, count()));
    EXPECT_TRUE(manager.isListening());
    EXPECT_TRUE(manager.registerHotKey(16, controlOption, count()));
    EXPECT_EQ(manager.registeredIds(), (std::vector<std::uint32_t>{1, 2}));

    manager.unregisterAll();
    EXPECT_FALSE(manager.isListening());
    EXPECT_FALSE(grabber.grabListener) << "the event filter is removed";
    EXPECT_TRUE(grabber.grabs.empty());
    EXPECT_TRUE(manager.registeredIds().empty());

    EXPECT_TRUE(manager.registerHotKey(34, controlOption, count()));
    EXPECT_EQ(manager.registeredIds(), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(manager.isListening()) << "listening again";
}

TEST_F(GlobalHotKeyManagerTest, GrabsEachBindingWithAndWithoutLockAndNumLock) {
    ASSERT_TRUE(manager.registerHotKey(34, controlOption, count()));
    const auto key = keyI();
    const std::set<std::pair<std::uint8_t, std::uint16_t>> expected{
        {key, controlMod1},
        {key, controlMod1 | X11Modifier::lock},
        {key, controlMod1 | grabber.numLock},
        {key, controlMod1 | X11Modifier::lock | grabber.numLock},
    };
    EXPECT_EQ(grabber.grabs, expected);

    std::uint32_t time = 0;
    for (const auto& [keycode, state] : expected) {
        grabber.press(keycode, state, time += 100);
        grabber.release(keycode, state, time += 100);
    }
    queue.runPending();
    EXPECT_EQ(fired, 4) << "Lock and NumLock do not stop a grab from matching";
}

TEST_F(GlobalHotKeyManagerTest, ARefusedGrabAnswersFalseLogsOneLineAndUsesUpItsId) {
    grabber.heldElsewhere.insert({keyI(), controlMod1 | X11Modifier::lock});
    EXPECT_FALSE(manager.registerHotKey(34, controlOption, count()));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "xcb_grab_key failed (X error 10) for keyCode 34");
    EXPECT_TRUE(grabber.grabs.empty()) << "the grabs granted before the refusal are given back";
    EXPECT_TRUE(manager.registerHotKey(16, controlOption, count()));
    EXPECT_EQ(manager.registeredIds(), (std::vector<std::uint32_t>{2}));
}

TEST_F(GlobalHotKeyManagerTest, WithoutX11RegistrationAnswersFalseAndLogsOnce) {
    grabber.hasDisplay = false;
    EXPECT_FALSE(manager.registerHotKey(34, controlOption, count()));
    EXPECT_FALSE(manager.registerHotKey(16, controlOption, count()));
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_TRUE(grabber.calls.empty());
    EXPECT_EQ(manager.nextId(), 3u);
}

TEST_F(GlobalHotKeyManagerTest, AKeyCodeOutsideTheTableCannotBeGrabbed) {
    EXPECT_FALSE(manager.registerHotKey(53, controlOption, count()));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("keyCode 53"), std::string::npos);
}

TEST_F(GlobalHotKeyManagerTest, HandlersRunOnALaterTurnAndOnlyForTheirOwnKeys) {
    int denied = 0;
    ASSERT_TRUE(manager.registerHotKey(34, controlOption, count()));
    ASSERT_TRUE(manager.registerHotKey(45, controlOption, [&] { ++denied; }));
    grabber.press(keyI(), controlMod1, 100);
    EXPECT_EQ(fired, 0) << "never inside the event dispatch";
    queue.runPending();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(denied, 0);
}

TEST_F(GlobalHotKeyManagerTest, APressWhoseEntryIsGoneDoesNothing) {
    ASSERT_TRUE(manager.registerHotKey(34, controlOption, count()));
    grabber.press(keyI(), controlMod1);
    manager.unregisterAll();
    queue.runPending();
    EXPECT_EQ(fired, 0);
}

TEST_F(GlobalHotKeyManagerTest, AHeldKeyFiresOnce) {
    ASSERT_TRUE(manager.registerHotKey(34, controlOption, count()));
    const auto key = keyI();
    // Detectable auto-repeat: presses without releases.
    grabber.press(key, controlMod1, 100);
    grabber.press(key, controlMod1, 600);
    grabber.press(key, controlMod1, 630);
    grabber.release(key, controlMod1, 700);
    queue.runPending();
    EXPECT_EQ(fired, 1);
    // Plain auto-repeat: each repeat is a release and a press with the same time.
    grabber.press(key, controlMod1, 1000);
    grabber.release(key, controlMod1, 1500);
    grabber.press(key, controlMod1, 1500);
    grabber.release(key, controlMod1, 1530);
    grabber.press(key, controlMod1, 1530);
    grabber.release(key, controlMod1, 1600);
    queue.runPending();
    EXPECT_EQ(fired, 2);
    grabber.press(key, controlMod1, 2000);
    queue.runPending();
    EXPECT_EQ(fired, 3) << "a new press fires again";
}

TEST_F(GlobalHotKeyManagerTest, AMappingChangeMovesTheGrabsToTheNewKeycodes) {
    ASSERT_TRUE(manager.registerHotKey(34, controlOption, count()));
    const auto before = keyI();
    grabber.keycodeShift = 1;
    grabber.grabListener({HotKeyEvent::Kind::mappingChanged, 0, 0, 0});
    EXPECT_FALSE(grabber.grabs.contains({before, controlMod1}));
    EXPECT_TRUE(grabber.grabs.contains({keyI(), controlMod1}));
    grabber.press(keyI(), controlMod1);
    queue.runPending();
    EXPECT_EQ(fired, 1);
}

TEST_F(GlobalHotKeyManagerTest, DestroyingTheManagerGivesBackItsGrabsAndDropsQueuedPresses) {
    auto owned = std::make_unique<GlobalHotKeyManager>(grabber, queue, [](std::string_view) {});
    ASSERT_TRUE(owned->registerHotKey(34, controlOption, count()));
    grabber.press(keyI(), controlMod1);
    owned.reset();
    queue.runPending();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(grabber.grabs.empty());
    EXPECT_FALSE(grabber.grabListener);
}

} // namespace
} // namespace vidav
