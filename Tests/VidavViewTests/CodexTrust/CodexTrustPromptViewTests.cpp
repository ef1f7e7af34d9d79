// The hook-trust prompt in both looks and the settings section in a real window on Xvfb, over a real AppState
// and a real trust model answered by a scripted app-server: what each presentation shows in the live QML
// tree, real clicks (xdotool) acting on the model, the accessible names, and PNGs.
#include "ViewTestHost.h"

#include "../../VidavTests/CodexTrust/CodexHookListEntries.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/CodexTrust/QmlCodexHookTrust.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QAccessible>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include "Tests/VidavTests/CodexTrust/ScriptedTrustRPC.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

constexpr auto trustSectionDocument = R"(
import QtQuick
import Vidav
Rectangle {
    width: 460; height: 230
    color: SettingsInk.windowBackground
    property var trust
    CodexHookTrustSection {
        objectName: "section"
        x: 12; y: 12; width: 436
        model: trust
    }
}
)";

constexpr auto trustPanelDocument = R"(
import QtQuick
import Vidav
Rectangle {
    width: 460; height: 230
    color: VidavTheme.cardFace
    property var trust
    CodexTrustPromptView {
        objectName: "panelPrompt"
        x: 12; y: 12; width: 436
        look: "panel"
        presentation: trust.presentation
        promptFailed: trust.promptFailed
        failureNoteKey: trust.failureNoteKey
        onAllow: trust.allow()
        onNotNow: trust.notNow()
        onReopen: trust.reopen()
    }
}
)";

using TrustViewRPC = testing::ScriptedTrustRPC;

class CodexTrustPromptViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        const std::string home = "/nonexistent-codex-home";
        waiting.codexHome = home;
        waiting.hooksJSONPath = home + "/hooks.json";
        waiting.positions = {{"Stop", "stop", 0, 0, home + "/hooks.json:stop:0:0"}};
        waiting.pendingKeys = {waiting.positions[0].key};
        waiting.state = CodexHookTrustState::needsTrust(1);
        waiting.appInstalled = true;

        CodexHookTrustModel::Environment environment;
        environment.mainQueue = &host.app.queue;
        environment.readQueue = &reads;
        environment.settings = &settings;
        environment.codexHome = [home] { return home; };
        environment.readDetection = [this](const std::string&) { return waiting; };
        environment.announce = [this](const std::string& sentence) { announced.push_back(sentence); };
        environment.log = [](const std::string&) {};
        model = std::make_shared<CodexHookTrustModel>(std::move(environment));
        adapter = std::make_unique<QmlCodexHookTrust>(model);
        model->refresh();
        reads.waitUntilIdle();
        host.app.queue.runPending();
    }
    void TearDown() override {
        host.close();
        L10n::shared().setLanguage("system");
    }

    QQuickItem* item(const char* name) const {
        auto* found = host.root()->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool shows(const char* name) const {
        QQuickItem* found = item(name);
        return found != nullptr && found->isVisible();
    }
    std::string textOf(const char* name) const {
        return item(name)->property("text").toString().toStdString();
    }
    /// The visible button the trust view draws for `name`, in the look shown.
    QQuickItem* button(const char* name, const char* look) const {
        QQuickItem* holder = item(name);
        return holder == nullptr ? nullptr : holder->findChild<QQuickItem*>(look);
    }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(host.waitUntilStill(target));
        const QPoint at = host.window()->mapToGlobal(
            target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                                "click", "1"}),
                  0);
    }
    bool waitFor(const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                host.app.queue.runPending();
                return done();
            },
            5000);
    }
    std::vector<std::string> accessibleButtonNames() {
        return host.accessibleNames([](QAccessibleInterface& node) {
            return node.role() == QAccessible::Button && !node.state().invisible;
        });
    }
    void expectButtonNamesEndWith(const std::string& title) {
        const auto names = accessibleButtonNames();
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names)
            EXPECT_TRUE(name.ends_with(" · " + title)) << name;
    }
    void connectClient() {
        model->clientDidConnect(rpc);
        rpc->drain();
    }
    /// Codex's list with our one handler in `status`.
    CodexTrustRPC::Result listed(const std::string& status) const {
        return hookListReply(
            {hookListEntry(waiting.positions[0].key, "stop", CodexHookTrustDetector::ourHookCommand(),
                           waiting.hooksJSONPath, status, true, "sha256:1")});
    }

    ViewTestHost host;
    SerialQueue reads{"trust-view-read"};
    InMemorySettingsBackend settings;
    CodexHookTrustDetection waiting;
    std::shared_ptr<CodexHookTrustModel> model;
    std::unique_ptr<QmlCodexHookTrust> adapter;
    std::shared_ptr<TrustViewRPC> rpc = std::make_shared<TrustViewRPC>();
    std::vector<std::string> announced;
};

TEST_F(CodexTrustPromptViewTest, TheSettingsSectionShowsEachPresentationAndItsButtonsActOnTheModel) {
    ASSERT_NE(host.show(trustSectionDocument, {{"trust", QVariant::fromValue<QObject*>(adapter.get())}},
                        {460, 230}, QColor("#ececec")),
              nullptr);
    const char* platform = "platformButton";

    // The prompt: state line, title, description, scope, Not Now and the highlighted Allow.
    EXPECT_TRUE(shows("stateLine"));
    EXPECT_EQ(textOf("stateLine"), "Waiting for your permission");
    EXPECT_EQ(textOf("titleLine"), "One more step for ChatGPT");
    EXPECT_TRUE(shows("descLine") && shows("scopeLine"));
    EXPECT_FALSE(shows("stepsLine") || shows("failureNoteLine") || shows("declinedLine"));
    ASSERT_TRUE(button("allowButton", platform) && button("notNowButton", platform));
    EXPECT_TRUE(button("allowButton", platform)->property("highlighted").toBool());
    EXPECT_FALSE(button("notNowButton", platform)->property("highlighted").toBool());
    EXPECT_FALSE(button("allowButton", "machinedKey")->isVisible());
    expectButtonNamesEndWith("One more step for ChatGPT");
    host.grab("CodexTrust-settings-prompt");

    // Switching the language redraws the texts and the buttons' accessible names.
    L10n::shared().setLanguage("de");
    ASSERT_TRUE(waitFor([&] { return textOf("titleLine") == "Noch ein Schritt für ChatGPT"; }))
        << textOf("titleLine");
    EXPECT_EQ(textOf("stateLine"), "Wartet auf deine Erlaubnis");
    EXPECT_EQ(button("allowButton", platform)->property("text").toString(), "Erlauben");
    expectButtonNamesEndWith("Noch ein Schritt für ChatGPT");
    host.grab("CodexTrust-settings-prompt-de");
    L10n::shared().setLanguage("en");
    ASSERT_TRUE(waitFor([&] { return textOf("titleLine") == "One more step for ChatGPT"; }));
    // A frame lays the keys out at their English widths before the next click aims at one.
    (void)host.window()->grabWindow();

    // Not Now, then the flat Allow… link brings the prompt back.
    click(button("notNowButton", platform));
    ASSERT_TRUE(waitFor([&] { return model->declined(); }));
    ASSERT_TRUE(waitFor([&] { return shows("declinedLine"); }));
    EXPECT_TRUE(button("allowAgainButton", platform)->property("flat").toBool());
    EXPECT_FALSE(shows("titleLine"));
    host.grab("CodexTrust-settings-declined");
    click(button("allowAgainButton", platform));
    ASSERT_TRUE(waitFor([&] { return !model->declined() && shows("titleLine"); }));

    // Allow without a client: the failed prompt with the note and the steps.
    click(button("allowButton", platform));
    ASSERT_TRUE(waitFor([&] { return shows("stepsLine"); }));
    EXPECT_EQ(textOf("failureNoteLine"), "Couldn't reach Codex. Open ChatGPT and try again.");
    EXPECT_TRUE(shows("noHooksLine"));
    host.grab("CodexTrust-settings-failed");

    // With a client: asking, then granted, where "Connected" shows once.
    connectClient();
    ASSERT_TRUE(waitFor([&] { return !shows("stepsLine"); }));
    rpc->answers = {listed("untrusted"), AnyCodableLike::object({}), listed("trusted")};
    click(button("allowButton", platform));
    ASSERT_TRUE(waitFor([&] { return shows("askingLine"); }));
    EXPECT_EQ(textOf("askingLine"), "Asking Codex…");
    EXPECT_TRUE(shows("stateLine"));
    host.grab("CodexTrust-settings-asking");
    rpc->drain();
    ASSERT_TRUE(waitFor([&] { return shows("doneLine"); }));
    EXPECT_EQ(model->phase().kind, CodexHookTrustModel::Phase::Kind::granted);
    EXPECT_FALSE(shows("stateLine")) << "no state line in granted, so Connected shows once";
    EXPECT_EQ(textOf("doneLine"), "Connected");
    host.grab("CodexTrust-settings-granted");
}

TEST_F(CodexTrustPromptViewTest, ThePanelLookUsesKeysAndAllowAgainIsAPlainKey) {
    ASSERT_NE(
        host.show(trustPanelDocument, {{"trust", QVariant::fromValue<QObject*>(adapter.get())}}, {460, 230}),
        nullptr);
    const char* key = "machinedKey";
    ASSERT_TRUE(button("allowButton", key) && button("allowButton", key)->isVisible());
    EXPECT_TRUE(button("allowButton", key)->property("primary").toBool());
    EXPECT_FALSE(button("notNowButton", "platformButton")->isVisible());
    expectButtonNamesEndWith("One more step for ChatGPT");
    host.grab("CodexTrust-panel-prompt");

    // Not Now: Allow… is a plain key, not a link.
    click(button("notNowButton", key));
    ASSERT_TRUE(waitFor([&] { return shows("declinedLine"); }));
    QQuickItem* again = button("allowAgainButton", key);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(again->property("primary").toBool());
    host.grab("CodexTrust-panel-declined");
    click(again);
    ASSERT_TRUE(waitFor([&] { return shows("titleLine"); }));

    click(button("allowButton", key));
    ASSERT_TRUE(waitFor([&] { return shows("stepsLine"); }));
    host.grab("CodexTrust-panel-failed");

    connectClient();
    rpc->answers = {listed("untrusted"), AnyCodableLike::object({}), listed("trusted")};
    click(button("allowButton", key));
    ASSERT_TRUE(waitFor([&] { return shows("askingLine"); }));
    host.grab("CodexTrust-panel-asking");
    rpc->drain();
    ASSERT_TRUE(waitFor([&] { return shows("doneLine"); }));
    host.grab("CodexTrust-panel-granted");
}

} // namespace
} // namespace vidav::testing
