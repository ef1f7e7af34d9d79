// The Shortcuts page over a settings store: what a fresh installation shows, the recorder fed with key
// presses as the key filter reads them, the conflict lines, and the re-registration after every change.
#include "Vidav/SettingsUI/ShortcutsPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using A = ShortcutAction;
using Control = ShortcutRow::Control;

constexpr std::uint64_t ctrl = ShortcutModifier::control;
constexpr std::uint64_t opt = ShortcutModifier::option;
constexpr std::uint64_t shift = ShortcutModifier::shift;
constexpr std::uint64_t cmd = ShortcutModifier::command;

class ShortcutsPageTest : public ::testing::Test {
protected:
    ShortcutsPageTest() { SettingsManager::registerDefaults(settings); }

    const ShortcutRow& row(A action) {
        shown = page.rows();
        return shown.at(static_cast<std::size_t>(action));
    }
    /// Records `action` and presses one key.
    bool press(std::optional<std::uint16_t> keyCode, std::uint64_t modifiers) {
        return page.keyPressed(RecorderKeyPress{keyCode, modifiers});
    }

    /// The language a test picks is stored in a store of the test's own, not the process's.
    struct OwnDefaults {
        OwnDefaults() { SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>()); }
        ~OwnDefaults() { SettingsStore::setDefaultsOverride(nullptr); }
    } ownDefaults;
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    int registrations = 0;
    int changes = 0;
    ShortcutsPage page{{l10n, settings, [this] { ++registrations; }}, [this] { ++changes; }};
    std::vector<ShortcutRow> shown;
};

TEST_F(ShortcutsPageTest, AFreshInstallationShowsFourKeyCapsAndThreeRecordButtons) {
    struct Row {
        A action;
        Control control;
        std::string keyCap;
        std::optional<std::string> description;
    };
    const Row expected[] = {
        {A::togglePanel, Control::keyCap, "Ctrl+Alt+I", std::nullopt},
        {A::approve, Control::keyCap, "Ctrl+Alt+Y", std::nullopt},
        {A::approveAlways, Control::record, "Shift+Super+A",
         "For this session in Claude Code; a permanent rule in Codex."},
        {A::deny, Control::keyCap, "Ctrl+Alt+N", std::nullopt},
        {A::skipQuestion, Control::record, "Shift+Super+A", "Answers the agent with a refusal, like Deny."},
        {A::jumpToTerminal, Control::keyCap, "Ctrl+Alt+T", "The active session's terminal"},
        {A::jumpToNextNeedsYou, Control::record, "Shift+Super+A", "The first session that needs you"},
    };
    const std::vector<ShortcutRow> rows = page.rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(rows[index].identity);
        EXPECT_EQ(rows[index].action, expected[index].action);
        EXPECT_EQ(rows[index].identity, std::string(rawValue(expected[index].action)) + "-0");
        EXPECT_EQ(rows[index].control, expected[index].control);
        EXPECT_EQ(rows[index].keyCap, expected[index].keyCap);
        EXPECT_EQ(rows[index].description, expected[index].description);
        EXPECT_EQ(rows[index].conflict, std::nullopt);
    }
    EXPECT_EQ(rows[0].title, "Toggle Panel");
    EXPECT_TRUE(page.shortcutsEnabled());
    EXPECT_EQ(registrations, 0) << "showing the page registers nothing";
}

TEST_F(ShortcutsPageTest, EscapeCancelsAndKeysWithoutCommandControlOrOptionAreSwallowed) {
    EXPECT_FALSE(press(34, ctrl | opt)) << "nothing is recorded: the key is not the page's";
    page.startRecording(A::deny);
    EXPECT_EQ(row(A::deny).control, Control::recording);
    struct Case {
        const char* what;
        std::optional<std::uint16_t> keyCode;
        std::uint64_t modifiers;
    };
    // Swallowed and passed over: the row keeps recording.
    for (const Case& test : {Case{"bare letter", 0, 0}, Case{"Shift+A", 0, shift},
                             Case{"Shift+Caps Lock+A", 0, shift | ShortcutModifier::capsLock},
                             Case{"Tab", 48, 0}, Case{"Return", 36, 0}, Case{"Left", 123, 0},
                             Case{"Up with Shift", 126, shift}, Case{"Control alone", std::nullopt, ctrl}}) {
        SCOPED_TRACE(test.what);
        EXPECT_TRUE(press(test.keyCode, test.modifiers));
        EXPECT_EQ(page.recordingAction(), A::deny);
    }
    // Escape with any modifiers cancels and stores nothing.
    for (const std::uint64_t modifiers : {std::uint64_t{0}, cmd, ctrl | opt | shift}) {
        page.startRecording(A::deny);
        EXPECT_TRUE(press(53, modifiers));
        EXPECT_EQ(page.recordingAction(), std::nullopt);
    }
    EXPECT_EQ(settings.storedValue("shortcut_deny_keyCode"), std::nullopt);
    EXPECT_EQ(row(A::deny).keyCap, "Ctrl+Alt+N");
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(page.refreshKey(), 0);
}

TEST_F(ShortcutsPageTest, AnAcceptedKeyIsStoredWithoutItsLowBitsTurnsItsActionOnAndRegistersOnce) {
    page.startRecording(A::approveAlways);
    EXPECT_TRUE(press(35, ctrl | opt | 0x1 | 0x100)); // P, with device-dependent bits of the left keys
    EXPECT_EQ(page.recordingAction(), std::nullopt);
    EXPECT_EQ(settings.storedValue("shortcut_approveAlways_keyCode"), JSONValue(35));
    EXPECT_EQ(settings.storedValue("shortcut_approveAlways_modifiers"), JSONValue(ctrl | opt));
    EXPECT_EQ(settings.storedValue("shortcut_approveAlways_enabled"), JSONValue(true));
    EXPECT_EQ(settings.storedValue("shortcutsEnabled"), std::nullopt) << "the master switch is left alone";
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(row(A::approveAlways).identity, "approveAlways-1");
    EXPECT_EQ(row(A::approveAlways).control, Control::keyCap);
    EXPECT_EQ(row(A::approveAlways).keyCap, "Ctrl+Alt+P");

    // Remove: the switch goes off, the keys stay, the row offers to record.
    page.clear(A::approveAlways);
    EXPECT_EQ(settings.storedValue("shortcut_approveAlways_enabled"), JSONValue(false));
    EXPECT_EQ(settings.storedValue("shortcut_approveAlways_keyCode"), JSONValue(35));
    EXPECT_EQ(row(A::approveAlways).control, Control::record);
    EXPECT_EQ(row(A::deny).identity, "deny-2");
    EXPECT_EQ(registrations, 2);

    // A key no table names is stored all the same and shows as "?".
    page.startRecording(A::deny);
    EXPECT_TRUE(press(36, cmd)); // Return
    EXPECT_EQ(row(A::deny).keyCap, "Super+?");
    EXPECT_EQ(registrations, 3);
}

TEST_F(ShortcutsPageTest, StartingAnotherRowEndsTheFirstRecording) {
    page.startRecording(A::deny);
    page.startRecording(A::approve);
    EXPECT_EQ(row(A::deny).control, Control::keyCap);
    EXPECT_EQ(row(A::approve).control, Control::recording);
    EXPECT_TRUE(press(16, cmd));
    EXPECT_EQ(ShortcutActions::binding(A::approve, settings), ShortcutBinding::make(16, cmd));
    EXPECT_EQ(ShortcutActions::binding(A::deny, settings), ShortcutBinding::make(45, ctrl | opt));
}

TEST_F(ShortcutsPageTest, CollidingActionsNameTheFirstOtherAndTheMasterSwitchHidesEveryConflict) {
    ShortcutActions::setBinding(A::deny, 34, ctrl | opt, settings);
    ShortcutActions::setBinding(A::jumpToTerminal, 34, ctrl | opt, settings);
    EXPECT_EQ(row(A::togglePanel).conflict, "Conflicts with Deny");
    EXPECT_EQ(row(A::deny).conflict, "Conflicts with Toggle Panel");
    EXPECT_EQ(row(A::jumpToTerminal).conflict, "Conflicts with Toggle Panel");
    EXPECT_EQ(row(A::approve).conflict, std::nullopt);

    // A recording begun before the switch went off still stores, and turns only its own switch on.
    page.startRecording(A::skipQuestion);
    page.setShortcutsEnabled(false);
    EXPECT_EQ(settings.storedValue("shortcutsEnabled"), JSONValue(false));
    EXPECT_EQ(registrations, 1);
    for (const ShortcutRow& each : page.rows())
        EXPECT_EQ(each.conflict, std::nullopt) << each.identity;
    EXPECT_TRUE(press(34, ctrl | opt));
    EXPECT_EQ(settings.storedValue("shortcut_skipQuestion_enabled"), JSONValue(true));
    EXPECT_FALSE(page.shortcutsEnabled());
    EXPECT_EQ(registrations, 2);

    // Every change of the switch registers again; setting what it holds is no change.
    page.setShortcutsEnabled(false);
    EXPECT_EQ(registrations, 2);
    page.setShortcutsEnabled(true);
    EXPECT_EQ(registrations, 3);
    EXPECT_EQ(row(A::skipQuestion).conflict, "Conflicts with Toggle Panel");
    EXPECT_EQ(row(A::skipQuestion).identity, "skipQuestion-3");
}

TEST_F(ShortcutsPageTest, ChangesMadeElsewhereAndTheLanguageRedrawThePage) {
    const int before = changes;
    settings.setValue("shortcut_deny_enabled", JSONValue(false));
    EXPECT_GT(changes, before);
    EXPECT_EQ(row(A::deny).control, Control::record);
    const int afterSetting = changes;
    l10n.setLanguage("de");
    EXPECT_GT(changes, afterSetting);
    EXPECT_EQ(row(A::deny).title, "Ablehnen");
}

TEST(ShortcutsPageWithoutHook, AChangeWithoutARegistrationHookIsOnlyStored) {
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    ShortcutsPage page{{l10n, settings, nullptr}, nullptr};
    page.startRecording(A::togglePanel);
    EXPECT_TRUE(page.keyPressed({35, ctrl}));
    EXPECT_EQ(ShortcutActions::binding(A::togglePanel, settings), ShortcutBinding::make(35, ctrl));
}

} // namespace
} // namespace vidav
