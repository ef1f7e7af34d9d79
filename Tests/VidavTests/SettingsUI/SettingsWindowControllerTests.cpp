// The settings window controller over a recording window system: one window, its size from the screen, the
// title, and the waiters that resume after a close.
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/WhatsNew/WhatsNewShowing.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

class RecordingSettingsHost final : public SettingsWindowHost {
public:
    std::optional<SettingsScreenSize> screen = SettingsScreenSize{1440, 900};
    std::vector<SettingsWindowGeometry> opened;
    std::vector<std::string> titles;
    int fronted = 0;
    int icons = 0;

    std::optional<SettingsScreenSize> primaryScreenSize() const override { return screen; }
    void openWindow(const SettingsWindowGeometry& geometry, const std::string& title) override {
        opened.push_back(geometry);
        titles.push_back(title);
    }
    void frontWindow() override { ++fronted; }
    void setWindowTitle(const std::string& title) override { titles.push_back(title); }
    void applyApplicationIcon() override { ++icons; }
};

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    SettingsWindowControllerTest() { controller.install(host, queue); }

    RecordingSettingsHost host;
    ManualMainQueue queue;
    SettingsWindowController controller;
};

TEST(SettingsWindowGeometryTest, SizesTheWindowFromThePrimaryScreen) {
    struct Case {
        std::optional<SettingsScreenSize> screen;
        SettingsWindowGeometry expected;
    };
    const Case cases[] = {
        {SettingsScreenSize{1440, 900}, {660, 765, 576, 450}},
        {SettingsScreenSize{2560, 1440}, {660, 780, 600, 640}},
        {std::nullopt, {660, 765, 576, 450}},
        {SettingsScreenSize{1000, 600}, {500, 510, 400, 300}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SettingsWindowGeometry::forScreen(each.screen), each.expected)
            << (each.screen ? each.screen->width : 0);
}

TEST_F(SettingsWindowControllerTest, TwoShowsOpenOneWindowAndFrontItTheSecondTime) {
    controller.show();
    controller.show();
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.fronted, 1);
    EXPECT_EQ(host.icons, 2) << "every show gives the application its mark";
    EXPECT_EQ(host.titles.front(), "Quillmere Settings");
    EXPECT_TRUE(controller.isOpen());
}

TEST_F(SettingsWindowControllerTest, WhatMustHappenBeforeTheWindowShowsRunsAtEveryShowFirst) {
    std::vector<std::string> steps;
    controller.setWillShow([&] {
        steps.push_back("will show, " + std::to_string(host.opened.size()) + " opened, " +
                        std::to_string(host.fronted) + " fronted");
    });
    controller.show();
    controller.show();
    EXPECT_EQ(steps,
              (std::vector<std::string>{"will show, 0 opened, 0 fronted", "will show, 1 opened, 0 fronted"}));
}

TEST_F(SettingsWindowControllerTest, UpdateTitleWithoutAWindowDoesNothing) {
    controller.updateTitle("General");
    EXPECT_TRUE(host.titles.empty());
    controller.show();
    controller.updateTitle("Sound");
    EXPECT_EQ(host.titles.back(), "Sound");
    controller.windowWillClose();
    controller.updateTitle("About");
    EXPECT_EQ(host.titles.back(), "Sound");
}

TEST_F(SettingsWindowControllerTest, WaitersResumeInOrderOnALaterTurnAfterTheClose) {
    std::vector<std::string> resumed;
    controller.whenClosed([&] { resumed.push_back("no window"); });
    EXPECT_EQ(resumed, std::vector<std::string>{"no window"}) << "nothing open: at once";
    resumed.clear();

    controller.show();
    controller.whenClosed([&] { resumed.push_back("first"); });
    controller.whenClosed([&] { resumed.push_back("second"); });
    queue.runPending();
    EXPECT_TRUE(resumed.empty());
    controller.windowWillClose();
    EXPECT_TRUE(resumed.empty()) << "the window finishes closing first";
    queue.runPending();
    EXPECT_EQ(resumed, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SettingsWindowControllerTest, AShowAfterACloseBuildsAfreshFromTheCurrentScreen) {
    controller.show();
    controller.windowWillClose();
    host.screen = SettingsScreenSize{2560, 1440};
    controller.show();
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1], (SettingsWindowGeometry{660, 780, 600, 640}));
    EXPECT_EQ(host.fronted, 0);
}

TEST_F(SettingsWindowControllerTest, AWaiterOfAClosedWindowIsNotHeldByTheNextOne) {
    std::vector<std::string> resumed;
    controller.show();
    controller.whenClosed([&] { resumed.push_back("first window"); });
    controller.windowWillClose();
    controller.show();
    controller.whenClosed([&] { resumed.push_back("second window"); });
    queue.runPending();
    EXPECT_EQ(resumed, std::vector<std::string>{"first window"});
    controller.windowWillClose();
    queue.runPending();
    EXPECT_EQ(resumed, (std::vector<std::string>{"first window", "second window"}));
}

// The links the launch hands hold the state and the objects the application owns: after their release none is
// held or called, while the window system and a waiting close stay.
TEST_F(SettingsWindowControllerTest, ReleasedLinksHoldNothingTheLaunchHanded) {
    const auto owned = std::make_shared<int>(0);
    int willShowCalls = 0;
    controller.setWillShow([owned, &willShowCalls] { ++willShowCalls; });
    controller.setAccountMeters([owned] { return std::vector<AccountMeter>{}; });
    controller.setUsagePageLinks({.refreshClaudeUsageIfStale = [owned] {}});
    controller.setDiagnosticsHookEvents([owned] { return JSONValue::array(); });
    controller.setCheckForUpdates([owned] {});
    controller.setReregisterShortcuts([owned] {});
    controller.setApplyPluginSessionMode([owned] {});
    controller.setSessionCards({.pinnedIds = [owned] { return std::set<std::string>{}; }});
    controller.setClaudeDesktopInstalled([owned] { return true; });
    struct NoWhatsNew final : WhatsNewShowing {
        void loadReleaseNotes(std::function<void()> /*done*/) override {}
        void show(const WhatsNewEntry& /*entry*/) override {}
    } whatsNew;
    controller.setWhatsNew(&whatsNew);
    bool resumed = false;
    controller.show();
    controller.whenClosed([&resumed] { resumed = true; });

    controller.releaseLinks();

    EXPECT_EQ(owned.use_count(), 1);
    controller.windowWillClose();
    queue.runPending();
    EXPECT_TRUE(resumed);
    controller.show();
    EXPECT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(willShowCalls, 1);
}

} // namespace
} // namespace vidav
