#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Settings/ShortcutAction.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace vidav {
namespace {

using A = ShortcutAction;

class ShortcutActionTest : public ::testing::Test {
protected:
    ShortcutActionTest() { SettingsManager::registerDefaults(store); }
    InMemorySettingsBackend store;
};

TEST_F(ShortcutActionTest, AFreshInstallationBindsFourActionsWithControlOption) {
    struct Row {
        A action;
        bool on;
        std::string shown;
    };
    const Row rows[] = {
        {A::togglePanel, true, "Ctrl+Alt+I"},
        {A::approve, true, "Ctrl+Alt+Y"},
        {A::approveAlways, false, "Shift+Super+A"},
        {A::deny, true, "Ctrl+Alt+N"},
        {A::skipQuestion, false, "Shift+Super+A"},
        {A::jumpToTerminal, true, "Ctrl+Alt+T"},
        {A::jumpToNextNeedsYou, false, "Shift+Super+A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.action)));
        EXPECT_EQ(ShortcutActions::isEnabled(row.action, store), row.on);
        EXPECT_EQ(ShortcutActions::binding(row.action, store).displayString(), row.shown);
        EXPECT_EQ(ShortcutActions::conflictingAction(row.action, store), std::nullopt)
            << "the three that share Shift+Super+A are off";
    }
    EXPECT_EQ(ShortcutActions::binding(A::togglePanel, store), ShortcutBinding::make(34, 0xC0000));
    EXPECT_EQ(ShortcutActions::binding(A::skipQuestion, store), ShortcutBinding::make(0, 0x120000));
}

TEST_F(ShortcutActionTest, KeysAndSwitchesAreStoredUnderTheActionsNames) {
    ShortcutActions::setBinding(A::approve, 49, 0x80000, store);
    ShortcutActions::setEnabled(A::skipQuestion, true, store);
    EXPECT_EQ(store.storedValue("shortcut_approve_keyCode"), JSONValue(49));
    EXPECT_EQ(store.storedValue("shortcut_approve_modifiers"), JSONValue(0x80000));
    EXPECT_EQ(store.storedValue("shortcut_skipQuestion_enabled"), JSONValue(true));
    EXPECT_EQ(ShortcutActions::binding(A::approve, store).displayString(), "Alt+Space");
    EXPECT_TRUE(ShortcutActions::isEnabled(A::skipQuestion, store));
    EXPECT_EQ(ShortcutActions::titleKey(A::jumpToNextNeedsYou), "shortcut_jumpToNextNeedsYou");
    for (const A action : allShortcutActions)
        EXPECT_EQ(enumFromRaw<A>(rawValue(action)), action);
}

TEST_F(ShortcutActionTest, StoredValuesOutsideTheirRangeReadAsAbsent) {
    struct Row {
        JSONValue keyCode;
        JSONValue modifiers;
        ShortcutBinding expected;
    };
    const Row rows[] = {
        // A device-dependent bit (the left control key) is dropped.
        {JSONValue(16), JSONValue(0x40000 | 0x1), ShortcutBinding::make(16, 0x40000)},
        {JSONValue(65535), JSONValue(0x100000), ShortcutBinding::make(65535, 0x100000)},
        {JSONValue(65536), JSONValue(0x100000), ShortcutBinding::make(34, 0x100000)},
        {JSONValue(-1), JSONValue(-1), ShortcutBinding::make(34, 0xC0000)},
        {JSONValue("16"), JSONValue(1.5), ShortcutBinding::make(34, 0xC0000)},
        {JSONValue(16.0), JSONValue(0x20000), ShortcutBinding::make(16, 0x20000)},
        // Doubles and integers past what a 64-bit integer holds (undefined to convert) read as absent.
        {JSONValue(1e308), JSONValue(-1e308), ShortcutBinding::make(34, 0xC0000)},
        {JSONValue(9.3e18), JSONValue(std::numeric_limits<double>::infinity()),
         ShortcutBinding::make(34, 0xC0000)},
        {JSONValue(std::numeric_limits<double>::quiet_NaN()), JSONValue(std::uint64_t{18446744073709551615u}),
         ShortcutBinding::make(34, 0xC0000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyCode.dump() + " " + row.modifiers.dump());
        store.setValue("shortcut_togglePanel_keyCode", row.keyCode);
        store.setValue("shortcut_togglePanel_modifiers", row.modifiers);
        EXPECT_EQ(ShortcutActions::binding(A::togglePanel, store), row.expected);
    }
}

TEST(ShortcutBindingTest, NamesKeysInThisDesktopsWordsAndOrder) {
    struct Row {
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        std::string shown;
    };
    const Row rows[] = {
        {49, 0x80000, "Alt+Space"},
        {53, 0x20000, "Shift+?"},
        {0, 0x1E0000, "Ctrl+Alt+Shift+Super+A"},
        {122, 0, "F1"},
        {42, 0x100000, "Super+\\"},
        {36, 0x40000, "Ctrl+?"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShortcutBinding::make(row.keyCode, row.modifiers).displayString(), row.shown);
}

TEST(ShortcutBindingTest, KeyCodesBecomeTheKeysymsOfTheirKeys) {
    EXPECT_EQ(ShortcutBinding::keysym(34), 0x69u);    // i
    EXPECT_EQ(ShortcutBinding::keysym(18), 0x31u);    // 1
    EXPECT_EQ(ShortcutBinding::keysym(49), 0x20u);    // space
    EXPECT_EQ(ShortcutBinding::keysym(50), 0x60u);    // grave
    EXPECT_EQ(ShortcutBinding::keysym(122), 0xFFBEu); // F1
    EXPECT_EQ(ShortcutBinding::keysym(111), 0xFFC9u); // F12
    EXPECT_EQ(ShortcutBinding::keysym(53), std::nullopt);
}

TEST_F(ShortcutActionTest, ClashesAreReportedOnlyBetweenEnabledActions) {
    ShortcutActions::setEnabled(A::skipQuestion, true, store);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::skipQuestion, store), std::nullopt)
        << "approveAlways has the same keys but is off";
    ShortcutActions::setEnabled(A::approveAlways, true, store);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::skipQuestion, store), A::approveAlways);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::approveAlways, store), A::skipQuestion);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::jumpToNextNeedsYou, store), std::nullopt)
        << "its own switch is off";

    ShortcutActions::setEnabled(A::jumpToNextNeedsYou, true, store);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::jumpToNextNeedsYou, store), A::approveAlways)
        << "three share the keys: each reports the first other";
    EXPECT_EQ(ShortcutActions::conflictingAction(A::approveAlways, store), A::skipQuestion);

    store.setValue("shortcutsEnabled", JSONValue(false));
    for (const A action : allShortcutActions)
        EXPECT_EQ(ShortcutActions::conflictingAction(action, store), std::nullopt);
    EXPECT_EQ(store.storedValue("shortcut_skipQuestion_enabled"), JSONValue(true)) << "kept while off";
    EXPECT_TRUE(ShortcutActions::isEnabledByItsOwnSwitch(A::skipQuestion, store));
}

TEST_F(ShortcutActionTest, ABindingWithADeviceDependentBitClashesWithTheSameKeysWithoutIt) {
    ShortcutActions::setBinding(A::deny, 16, 0xC0000 | 0x2000, store);
    EXPECT_EQ(ShortcutActions::conflictingAction(A::deny, store), A::approve);
}

} // namespace
} // namespace vidav
