// The Virare page in a real settings window on the test display, over the real cast: both page values show
// it under their own titles; on this desktop both master rows read "Not detected" while the other sections
// work; switching a follow switch off reveals its switches; with the chat app and an untrusted answer
// injected, the hint, its button and its going away once trusted; a pick made in the picker and a rule the
// picker cannot say, photographed.
#include "SettingsWindowViewFixture.h"
#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"
#include "Vidav/Qt/SettingsUI/QmlVirarePage.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>
#include <vector>

namespace vidav {
namespace {

class VirarePageView : public testing::SettingsWindowView {
protected:
    VirarePageView() {
        SettingsManager::registerDefaults(*settings);
        controller.setClaudechatAccessibility(&hint);
    }
    ~VirarePageView() override {
        // The page follows the hint model: it goes first.
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setClaudechatAccessibility(nullptr);
        controller.setClaudeDesktopInstalled({});
    }

    bool openOn(SettingsPage page) {
        navigation.setRequestedPage(page);
        return openAndShown() && until([&] { return model() != nullptr; });
    }
    QmlVirarePage* model() const {
        QQuickItem* page = one("virarePage");
        return page ? qobject_cast<QmlVirarePage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    QQuickItem* pick(const char* source) const { return one(QString("virarePick-") + source); }
    QString pickShown(const char* source) const {
        QQuickItem* box = pick(source) ? one("virarePickBox", pick(source)) : nullptr;
        return box ? box->property("displayText").toString() : QString("<no picker>");
    }
    bool checked(const QString& name) const {
        QQuickItem* item = one(name);
        return item != nullptr && item->property("checked").toBool();
    }
    void reveal(QQuickItem* item) { scrollIntoView("virarePage", item); }
    void clickShown(QQuickItem* item) {
        reveal(item);
        click(item);
    }
    void grab(const std::string& name) const {
        // A switch's knob slides for a moment after a click: the picture waits for it to rest.
        QTest::qWait(300);
        testing::grabAs(host.window(), name);
    }

    bool trustAnswer = false;
    int prompts = 0;
    ClaudechatAccessibilityHintModel hint{{[this] { return trustAnswer; },
                                           [this] {
                                               ++prompts;
                                               return trustAnswer;
                                           },
                                           [](const std::string&) {}},
                                          *settings};
};

TEST_F(VirarePageView, BothPageValuesShowThePageAndOnThisDesktopBothMastersReadNotDetected) {
    ASSERT_TRUE(openOn(SettingsPage::virare));
    EXPECT_EQ(headerTitle(), "Claude App");
    for (const char* source : {"virare", "claudechat"}) {
        QQuickItem* notDetected = one(QString(source) + "MasterNotDetected");
        ASSERT_NE(notDetected, nullptr) << source;
        EXPECT_EQ(notDetected->property("text").toString(), "Not detected");
        EXPECT_EQ(one(QString(source) + "MasterSwitch"), nullptr) << source;
    }
    EXPECT_EQ(one("claudechatAccessibilityHint"), nullptr);
    EXPECT_NE(one("virareMasterNote"), nullptr);
    // Nothing stored: both follow switches on, nothing behind them, the same mascot as everywhere twice.
    EXPECT_TRUE(checked("virareSwitch-virareCardFollowsAppearance"));
    EXPECT_TRUE(checked("virareSwitch-virareChimeFollowsSound"));
    for (const char* hidden : {"virareSwitch-virareShowModelTag", "virareSwitch-virareShowTimeTag",
                               "virareSwitch-virareAskChime", "virareAskChimeNote"})
        EXPECT_EQ(one(hidden), nullptr) << hidden;
    EXPECT_EQ(pickShown("virare"), "Same as everywhere");
    EXPECT_EQ(pickShown("claudechat"), "Same as everywhere");
    grab("settings-virare-fresh");

    // The chat app's page value shows the same page under its own title.
    navigation.setRequestedPage(SettingsPage::claudechat);
    controller.show();
    ASSERT_TRUE(until([&] { return headerTitle() == "Claude Chat" && model() != nullptr; }));
    EXPECT_NE(one("claudechatMasterNotDetected"), nullptr);
    EXPECT_EQ(pickShown("claudechat"), "Same as everywhere");
    grab("settings-virare-claudechat");

    // The follow switches reveal theirs, all on; hidden again, the stored values stay.
    clickShown(one("virareSwitch-virareCardFollowsAppearance"));
    ASSERT_TRUE(until([&] { return one("virareSwitch-virareShowModelTag") != nullptr; }));
    EXPECT_EQ(settings->boolean("virareCardFollowsAppearance"), false);
    EXPECT_TRUE(checked("virareSwitch-virareShowModelTag"));
    EXPECT_TRUE(checked("virareSwitch-virareShowTimeTag"));
    clickShown(one("virareSwitch-virareShowTimeTag"));
    ASSERT_TRUE(until([&] { return settings->boolean("virareShowTimeTag") == false; }));
    clickShown(one("virareSwitch-virareChimeFollowsSound"));
    ASSERT_TRUE(until([&] { return one("virareSwitch-virareAskChime") != nullptr; }));
    EXPECT_NE(one("virareAskChimeNote"), nullptr);
    EXPECT_TRUE(checked("virareSwitch-virareAskChime"));
    grab("settings-virare-revealed");
    clickShown(one("virareSwitch-virareCardFollowsAppearance"));
    ASSERT_TRUE(until([&] { return one("virareSwitch-virareShowTimeTag") == nullptr; }));
    EXPECT_EQ(settings->boolean("virareShowTimeTag"), false);
    EXPECT_EQ(settings->storedValue("cli_enabled_virare"), std::nullopt);
}

TEST_F(VirarePageView, WithTheChatAppTheHintShowsUntilTrustedAndItsSwitchStoresItsKey) {
    controller.setClaudeDesktopInstalled([] { return true; });
    ASSERT_TRUE(openOn(SettingsPage::claudechat));
    ASSERT_NE(one("virareMasterSwitch"), nullptr);
    EXPECT_TRUE(checked("virareMasterSwitch")) << "on while the key is absent";
    EXPECT_TRUE(checked("claudechatMasterSwitch"));
    ASSERT_NE(one("claudechatAccessibilityHint"), nullptr);
    EXPECT_EQ(one("claudechatMasterNotDetected"), nullptr);
    grab("settings-virare-hint");

    clickShown(one("claudechatAccessibilityOpen"));
    ASSERT_TRUE(until([&] { return prompts == 1; }));
    EXPECT_EQ(settings->boolean(ClaudechatAccessibilityHintModel::promptShownKey), true);

    clickShown(one("claudechatMasterSwitch"));
    ASSERT_TRUE(until([&] { return settings->boolean("cli_enabled_claudechat") == false; }));
    ASSERT_TRUE(until([&] { return one("claudechatAccessibilityHint") == nullptr; })) << "off hides the hint";
    clickShown(one("claudechatMasterSwitch"));
    ASSERT_TRUE(until([&] { return one("claudechatAccessibilityHint") != nullptr; }));

    // Granted elsewhere: the hint goes when the application is active again.
    trustAnswer = true;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(until([&] { return one("claudechatAccessibilityHint") == nullptr; }));

    clickShown(one("virareMasterSwitch"));
    ASSERT_TRUE(until([&] { return settings->boolean("cli_enabled_virare") == false; }));
    EXPECT_NE(one("virareMasterNote"), nullptr) << "the note stays whatever the switch says";
}

TEST_F(VirarePageView, APickMadeInThePickerIsTheSourcesRuleAndARuleItCannotSayIsANote) {
    ASSERT_TRUE(openOn(SettingsPage::virare));
    QQuickItem* box = one("virarePickBox", pick("virare"));
    clickShown(box);
    ASSERT_TRUE(until([&] { return one("virarePickOption-__rotate__") != nullptr; }));
    grab("settings-virare-picker");
    click(one("virarePickOption-__rotate__"));
    ASSERT_TRUE(until([&] { return cast.rule(CreatureRuleScope::cli, "virare").has_value(); }));
    const CreatureRule stored = *cast.rule(CreatureRuleScope::cli, "virare");
    EXPECT_EQ(stored.assignment, CreatureRuleAssignment::rotate);
    EXPECT_EQ(stored.pool, "active");
    EXPECT_EQ(stored.speciesID, std::nullopt);
    ASSERT_TRUE(until([&] { return pickShown("virare") == "Take turns"; }));
    EXPECT_EQ(cast.rule(CreatureRuleScope::cli, "claudechat"), std::nullopt);

    // A hash rule set on the Mascots page shows at once as the note, with no picker.
    cast.setRule({CreatureRuleScope::cli, "claudechat", CreatureRuleAssignment::hash, std::nullopt, "abyss",
                  TimePoint{}});
    ASSERT_TRUE(until([&] { return one("virarePickNote", pick("claudechat")) != nullptr; }));
    EXPECT_EQ(one("virarePickNote", pick("claudechat"))->property("text").toString(),
              "Set by a rule in Mascots → Advanced.");
    EXPECT_EQ(one("virarePickBox", pick("claudechat")), nullptr);
    EXPECT_EQ(pickShown("virare"), "Take turns");
    reveal(pick("claudechat"));
    grab("settings-virare-note");
}

} // namespace
} // namespace vidav
