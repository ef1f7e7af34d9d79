// The Shortcuts page in a real settings window on the test display, over the real global shortcuts and
// their X key grabs: keys typed with xdotool while a row records are the recorder's (Shift+A passed over,
// Escape cancelling, Ctrl+Alt+I stored), the page registers the hot keys again, and the new keys then fire
// their action from the grab. Keys arrive in the order typed, so a key passed over is followed by one whose
// effect shows.
#include "../Support/GrabbingClient.h"
#include "SettingsWindowViewFixture.h"
#include "Vidav/Qt/Panel/XcbHotKeyGrabber.h"
#include "Vidav/Qt/SettingsUI/QmlShortcutsPage.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Shell/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

class ShortcutsPageView : public testing::SettingsWindowView {
protected:
    ShortcutsPageView() {
        SettingsManager::registerDefaults(*settings);
        // Caps Lock is off whatever an earlier test left.
        desktop.run("xdotool keyup Caps_Lock");
        controller.setReregisterShortcuts([this] {
            ++registrations;
            shortcuts.setup();
        });
        shortcuts.setup();
    }
    ~ShortcutsPageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setReregisterShortcuts({});
        shortcuts.teardown();
    }

    bool openOnShortcuts() {
        navigation.setRequestedPage(SettingsPage::shortcuts);
        return openAndShown() && QTest::qWaitFor([&] { return model() != nullptr; }, 20000);
    }
    QmlShortcutsPage* model() const {
        QQuickItem* page = one("shortcutsPage");
        return page ? qobject_cast<QmlShortcutsPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    /// The row of `action` as it is drawn now, whatever its refresh key.
    QQuickItem* row(const std::string& action) const {
        const auto rows = testing::itemsNamed(host.window()->contentItem(),
                                              QString::fromStdString("shortcutRow-" + action + "-"));
        return rows.size() == 1 ? rows.front() : nullptr;
    }
    QString rowText(const std::string& action, const QString& part) const {
        QQuickItem* found = row(action) ? one(part, row(action)) : nullptr;
        return found ? found->property("text").toString() : QString("<none>");
    }
    /// Every row is drawn once, below the one before it: the rows built afresh after a change are placed.
    bool rowsLaidOut() const {
        double above = -1;
        for (const ShortcutAction action : allShortcutActions) {
            QQuickItem* each = row(std::string(rawValue(action)));
            if (each == nullptr || each->mapToScene(QPointF(0, 0)).y() <= above)
                return false;
            above = each->mapToScene(QPointF(0, 0)).y();
        }
        return true;
    }
    /// Clicks `part` of the action's row once the rows are placed.
    void clickIn(const std::string& action, const QString& part) {
        ASSERT_TRUE(until([&] { return rowsLaidOut(); }));
        QQuickItem* item = one(part, row(action));
        ASSERT_NE(item, nullptr) << action << " " << part.toStdString();
        click(item);
    }
    void key(const std::string& keys) const { desktop.run("xdotool key " + keys); }
    /// Lets the X events and the main queue run until `done`.
    bool pumpUntil(const std::function<bool()>& done) { return until(done); }
    void grab(const std::string& name) const {
        // A switch's knob slides for a moment after a click: the picture waits for it to rest.
        QTest::qWait(300);
        testing::grabAs(host.window(), name);
    }

    XcbHotKeyGrabber grabber;
    GlobalHotKeyManager hotKeys{grabber, queue, [](std::string_view) {}};
    std::vector<ShortcutAction> executed;
    GlobalShortcuts shortcuts{hotKeys, grabber, queue, *settings,
                              [this](ShortcutAction action) { executed.push_back(action); }};
    int registrations = 0;
};

TEST_F(ShortcutsPageView, TypedKeysAreRecordedAndTheNewlyGrabbedKeysFireTheirAction) {
    ASSERT_TRUE(grabber.available());
    ASSERT_TRUE(openOnShortcuts());
    ASSERT_TRUE(until([&] { return rowsLaidOut(); }));
    EXPECT_TRUE(one("shortcutsEnabledSwitch")->property("checked").toBool());
    EXPECT_EQ(row("togglePanel")->objectName(), "shortcutRow-togglePanel-0");
    EXPECT_EQ(rowText("togglePanel", "shortcutKeyCapText"), "Ctrl+Alt+I");
    EXPECT_EQ(rowText("jumpToTerminal", "shortcutKeyCapText"), "Ctrl+Alt+T");
    EXPECT_NE(one("shortcutRecordButton", row("jumpToNextNeedsYou")), nullptr);
    EXPECT_EQ(one("shortcutDescription", row("deny")), nullptr) << "deny has no description";
    EXPECT_EQ(rowText("skipQuestion", "shortcutDescription"), "Answers the agent with a refusal, like Deny.");
    grab("settings-shortcuts-fresh");

    // Remove frees Ctrl+Alt+I: the row offers to record and the grab is gone.
    clickIn("togglePanel", "shortcutRemove");
    ASSERT_TRUE(
        pumpUntil([&] { return row("togglePanel") && row("togglePanel")->objectName().endsWith("-1"); }));
    EXPECT_NE(one("shortcutRecordButton", row("togglePanel")), nullptr);
    EXPECT_EQ(registrations, 1);

    // Recording: Shift+A is passed over, Escape cancels.
    clickIn("jumpToNextNeedsYou", "shortcutRecordButton");
    ASSERT_TRUE(
        pumpUntil([&] { return one("shortcutRecordingBadge", row("jumpToNextNeedsYou")) != nullptr; }));
    EXPECT_TRUE(model()->filtering());
    EXPECT_NE(one("shortcutRecordingHint"), nullptr);
    grab("settings-shortcuts-recording");
    // X delivers the keys in order: the Escape after Shift+A ends the recording, and nothing is stored.
    key("shift+a");
    key("Escape");
    ASSERT_TRUE(pumpUntil([&] { return !model()->recording(); }));
    EXPECT_FALSE(model()->filtering());
    EXPECT_EQ(settings->storedValue("shortcut_jumpToNextNeedsYou_keyCode"), std::nullopt)
        << "Shift+A is no shortcut";
    EXPECT_EQ(registrations, 1) << "a cancel changes nothing";
    ASSERT_TRUE(until([&] { return rowsLaidOut(); }));
    EXPECT_NE(one("shortcutRecordButton", row("jumpToNextNeedsYou")), nullptr);

    // Ctrl+Alt+I is stored, switches the action on and registers once more.
    clickIn("jumpToNextNeedsYou", "shortcutRecordButton");
    ASSERT_TRUE(pumpUntil([&] { return model()->recording(); }));
    key("shift+a");
    key("ctrl+alt+i");
    ASSERT_TRUE(pumpUntil([&] { return !model()->recording(); }));
    EXPECT_FALSE(model()->filtering());
    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(ShortcutActions::binding(ShortcutAction::jumpToNextNeedsYou, *settings),
              ShortcutBinding::make(34, ShortcutModifier::control | ShortcutModifier::option));
    EXPECT_TRUE(ShortcutActions::isEnabled(ShortcutAction::jumpToNextNeedsYou, *settings));
    ASSERT_TRUE(
        pumpUntil([&] { return rowText("jumpToNextNeedsYou", "shortcutKeyCapText") == "Ctrl+Alt+I"; }));
    EXPECT_TRUE(executed.empty()) << "the recorded press ran no action";

    // The new keys fire from the grab, whatever window is in front.
    key("ctrl+alt+i");
    ASSERT_TRUE(pumpUntil([&] { return !executed.empty(); }));
    EXPECT_EQ(executed, std::vector<ShortcutAction>{ShortcutAction::jumpToNextNeedsYou});
}

TEST_F(ShortcutsPageView, TheMasterSwitchDimsEveryRowAndHidesTheConflicts) {
    ShortcutActions::setBinding(ShortcutAction::deny, 16,
                                ShortcutModifier::control | ShortcutModifier::option, *settings);
    ASSERT_TRUE(openOnShortcuts());
    EXPECT_EQ(rowText("approve", "shortcutConflictText"), "Conflicts with Deny");
    EXPECT_EQ(rowText("deny", "shortcutConflictText"), "Conflicts with Approve");
    grab("settings-shortcuts-conflict");

    click(one("shortcutsEnabledSwitch"));
    ASSERT_TRUE(pumpUntil([&] { return !ShortcutActions::globallyEnabled(*settings); }));
    ASSERT_TRUE(pumpUntil([&] { return row("deny") && !row("deny")->isEnabled(); }));
    EXPECT_EQ(one("shortcutConflict", row("deny")), nullptr);
    EXPECT_EQ(one("shortcutConflict", row("approve")), nullptr);
    EXPECT_TRUE(hotKeys.registeredIds().empty());
    EXPECT_EQ(registrations, 1);
    grab("settings-shortcuts-off");

    // Leaving the page while a row records ends it: its filter goes with the page.
    click(one("shortcutsEnabledSwitch"));
    ASSERT_TRUE(pumpUntil([&] { return row("deny") && row("deny")->isEnabled(); }));
    EXPECT_EQ(registrations, 2);
    clickIn("deny", "shortcutKeyCap");
    ASSERT_TRUE(pumpUntil([&] { return model() && model()->recording(); }));
    host.view()->select("general");
    ASSERT_TRUE(pumpUntil([&] { return one("shortcutsPage") == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host.view()->select("shortcuts");
    ASSERT_TRUE(pumpUntil([&] { return model() != nullptr; }));
    EXPECT_FALSE(model()->recording());
    EXPECT_FALSE(model()->filtering());
}

TEST_F(ShortcutsPageView, AKeyAnotherProgramGrabbedNeverReachesTheRecorderAndEscapeStillEndsIt) {
    testing::GrabbingClient other(/*XK_p*/ 0x70, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.granted());
    ASSERT_TRUE(openOnShortcuts());
    clickIn("approveAlways", "shortcutRecordButton");
    ASSERT_TRUE(pumpUntil([&] { return model()->recording(); }));
    key("ctrl+alt+p");
    key("Escape");
    ASSERT_TRUE(pumpUntil([&] { return !model()->recording(); }));
    EXPECT_EQ(settings->storedValue("shortcut_approveAlways_keyCode"), std::nullopt)
        << "the other program's grab took the press";
    EXPECT_FALSE(model()->filtering());
    EXPECT_EQ(registrations, 0);
    EXPECT_TRUE(executed.empty());
}

} // namespace
} // namespace vidav
