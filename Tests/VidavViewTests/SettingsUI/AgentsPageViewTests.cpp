// The Agents page in a real settings window on the test display, over the real installer on a home of the
// test's own: Codex present and off reads "Codex detected · Enable", whose click writes Codex's files on the
// installer queue and moves the switch only when the write has ended; a flip dropped while another write runs
// leaves the switch where it was; the arrow shows the file in the file manager (a recorder here) or opens its
// folder; Reinstall and Uninstall report on the status line; "Advanced" holds the Codex answers row, which
// follows the connection to a stand-in of Codex's shared server.
#include "PeerProcess.h"
#include "ScriptedPanelSurface.h"
#include "ScriptedQuestionQueue.h"
#include "ScriptedStateChores.h"
#include "SettingsWindowViewFixture.h"
#include "SmallCardStore.h"
#include "TestSupport.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexCLIQuestionTransports.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/CodexTrust/CodexHookTrustDetector.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/Qt/SettingsUI/QmlAgentsPage.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "Vidav/Transcripts/EventSounds.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

class AgentsPageView : public testing::SettingsWindowView {
protected:
    AgentsPageView() {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("CODEX_HOME");
        ::unsetenv("CLAUDE_CONFIG_DIR");
        VidavHome::setCurrent(VidavHome(home.path().string()));
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::setBridgeOrigin(std::filesystem::path(vidav::testing::paths::bridge).parent_path() /
                                         "vidav");
        for (const CLIConfig& cli : ConfigInstaller::allCLIs(*settings))
            settings->setValue("cli_enabled_" + cli.source, false);
        settings->setValue("cli_enabled_opencode", false);
        std::filesystem::create_directories(home.path() / ".codex");
        std::filesystem::create_directories(home.path() / ".gemini");
        CLIStatusWalk::setShared(&walk);
        controller.setInstallerQueue(&installer);
    }
    ~AgentsPageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        installer.waitUntilIdle();
        walkQueue.waitUntilIdle();
        queue.runPending();
        controller.setInstallerQueue(nullptr);
        CLIStatusWalk::setShared(nullptr);
        ConfigInstaller::setBridgeOrigin(std::nullopt);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }

    QQuickItem* rowOf(const std::string& source) const {
        return one(QString::fromStdString("agentRow-" + source));
    }
    QQuickItem* inRow(const std::string& source, const QString& name) const {
        QQuickItem* row = rowOf(source);
        return row ? one(name, row) : nullptr;
    }
    /// One frame drawn from now: what the pointer meets is laid out and on screen.
    void drawnOnce() const { ASSERT_TRUE(testing::frameDrawnFromNow(host.window())); }
    /// Scrolls the page until `item` is in its window, then clicks it with the real pointer.
    void clickShown(QQuickItem* item) {
        ASSERT_NO_FATAL_FAILURE(show(item));
        click(item);
    }
    /// Scrolls the page until `item` is in its window.
    void show(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QQuickItem* page = one("agentsPage");
        ASSERT_NE(page, nullptr);
        drawnOnce();
        const QPointF centre = item->mapToItem(page, QPointF(item->width() / 2, item->height() / 2));
        if (centre.y() < 0 || centre.y() > page->height()) {
            const qreal top = item->mapToItem(page, QPointF(0, 0)).y() + page->property("contentY").toReal();
            const qreal most = std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
            page->setProperty("contentY", std::clamp<qreal>(top - page->height() / 2, 0, most));
            drawnOnce();
        }
    }
    std::string statusText() const {
        QmlAgentsPage* page = model();
        return page ? page->statusMessage().toStdString() : "<no page>";
    }
    bool switchOn(const std::string& source) const {
        QQuickItem* toggle = inRow(source, "agentRowSwitch");
        return toggle && toggle->property("checked").toBool();
    }
    QmlAgentsPage* model() const {
        QQuickItem* page = one("agentsPage");
        return page ? qobject_cast<QmlAgentsPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    bool openOnAgents() {
        if (!openAndShown())
            return false;
        host.view()->setFileReveal(FileReveal(
            [this](const QString& uri, std::function<void(bool)> done) {
                shownItems.push_back(uri.toStdString());
                done(fileManagerAnswers);
            },
            [this](const QString& folder) { openedFolders.push_back(folder.toStdString()); }));
        host.view()->select("agents");
        return until([&] { return one("agentsPage") != nullptr && model() != nullptr; }) && until([&] {
                   // Laid out: the rows run down the page.
                   rowOrder.clear();
                   for (QQuickItem* row : testing::itemsNamed(host.window()->contentItem(), "agentRow-"))
                       rowOrder += row->objectName().toStdString() + " ";
                   return rowOrder.starts_with("agentRow-claude agentRow-codex ");
               });
    }
    void grab(const std::string& name) const { testing::grabAs(host.window(), name); }
    /// Whether the switch is drawn on now (its track blue where the handle of an off switch rests), its
    /// move over: the drawing follows `checked` a moment later.
    bool drawnSwitchOn(QQuickItem* toggle) const {
        if (toggle == nullptr)
            return false;
        const QImage shot = host.window()->grabWindow();
        const QPointF at = toggle->mapToScene(QPointF(toggle->width() * 0.15, toggle->height() / 2));
        const QColor colour = shot.pixelColor(at.toPoint() * shot.devicePixelRatio());
        return colour.blue() > colour.red() + 60;
    }

    testing::ScopedVariable homeVariable{"HOME"};
    testing::ScopedVariable codexHomeVariable{"CODEX_HOME"};
    testing::ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    testing::TemporaryDirectory home{"vidav-agents-view"};
    InstallerQueue installer{queue, *settings};
    SerialQueue walkQueue{"agents-view-walk"};
    CLIStatusWalk walk{queue, [this](std::function<void()> work) { walkQueue.async(std::move(work)); }};
    std::vector<std::string> shownItems;
    std::vector<std::string> openedFolders;
    bool fileManagerAnswers = true;
    /// The agent rows top to bottom when the page was opened.
    std::string rowOrder;
};

TEST_F(AgentsPageView, CodexEnableWritesItsFilesAndTheSwitchMovesOnlyWhenTheWriteEnds) {
    ASSERT_TRUE(openOnAgents());
    EXPECT_EQ(host.window()->title(), "Agents");
    ASSERT_NE(one("agentsVirareLink"), nullptr);
    EXPECT_EQ(rowOf("virare"), nullptr);
    EXPECT_TRUE(rowOrder.ends_with(" agentRow-opencode ")) << rowOrder;
    ASSERT_TRUE(until([&] { return inRow("codex", "agentRowCodexEnable") != nullptr; }));
    EXPECT_FALSE(switchOn("codex"));
    EXPECT_EQ(inRow("cursor", "agentRowSwitch"), nullptr) << "an absent agent has no switch";
    EXPECT_EQ(inRow("cursor", "agentRowStatus")->property("text").toString(), "Not detected");
    grab("settings-agents-codex-detected");

    // "Enable" starts the write; the switch stays off until the installer's result is on the main thread.
    clickShown(inRow("codex", "agentRowCodexEnable"));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return AgentHookMutation::shared().writingSource() == "codex"; }, 10000));
    EXPECT_FALSE(switchOn("codex"));
    ASSERT_TRUE(until([&] { return switchOn("codex") && !AgentHookMutation::shared().isBusy(); }));
    ASSERT_TRUE(until([&] { return inRow("codex", "agentRowPath") != nullptr; }));
    EXPECT_EQ(inRow("codex", "agentRowCodexEnable"), nullptr);
    const std::string hooks = testing::readFile(home.path() / ".codex/hooks.json");
    EXPECT_NE(hooks.find(".vidav/"), std::string::npos) << hooks;

    // A flip while another write runs is dropped, and the switch shows it was.
    ASSERT_TRUE(AgentHookMutation::shared().begin(std::string("claude")));
    QSignalSpy told(model(), &QmlAgentsPage::changed);
    clickShown(inRow("gemini", "agentRowSwitch"));
    // The flip reaches the page (which drops it and tells the switch to read the row again).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
    EXPECT_FALSE(switchOn("gemini")) << "the dropped flip shows as not applied";
    AgentHookMutation::shared().setBusy(false);
    AgentHookMutation::shared().setWritingSource(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".gemini/settings.json"));

    // The arrow shows the file selected in the file manager; without one, its folder opens, never the file.
    clickShown(inRow("codex", "agentRowReveal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItems.size() == 1; }, 10000));
    EXPECT_TRUE(shownItems[0].starts_with("file://" + home.path().string() + "/.codex/")) << shownItems[0];
    EXPECT_TRUE(openedFolders.empty());
    fileManagerAnswers = false;
    clickShown(inRow("codex", "agentRowReveal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedFolders.size() == 1; }, 10000));
    EXPECT_EQ(openedFolders[0], (home.path() / ".codex").string());
    EXPECT_TRUE(switchOn("codex"));
    grab("settings-agents-codex-enabled");
}

// The trust read from what Codex's terminal wrote on "Trust all and continue" (the fixture, its home folder
// written "@HOME@"), shown in the Codex row under its switch.
TEST_F(AgentsPageView, CodexRowShowsWhetherCodexTrustsOurHooksAndWhatToDo) {
    SerialQueue trustReads("agents-view-trust");
    CodexHookTrustModel::Environment environment;
    environment.mainQueue = &queue;
    environment.readQueue = &trustReads;
    environment.codexHome = [this] { return (home.path() / ".codex").string(); };
    environment.readDetection = [](const std::string& codexHome) {
        return CodexHookTrustDetector::detect(codexHome, false);
    };
    auto trust = std::make_shared<CodexHookTrustModel>(std::move(environment));
    controller.setCodexHookTrust(trust);
    // The page holds the model, whose reads run on `trustReads`: both go before it.
    struct Forget {
        std::function<void()> steps;
        ~Forget() { steps(); }
    } forget{[this] {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setCodexHookTrust(nullptr);
    }};

    ASSERT_TRUE(openOnAgents());
    ASSERT_TRUE(until([&] { return inRow("codex", "agentRowCodexEnable") != nullptr; }));
    EXPECT_EQ(one("codexTrust"), nullptr) << "Codex off says nothing of its trust";
    clickShown(inRow("codex", "agentRowCodexEnable"));
    ASSERT_TRUE(until([&] { return switchOn("codex") && !AgentHookMutation::shared().isBusy(); }));

    const auto shownText = [&](const QString& name) {
        QQuickItem* item = one(name, one("codexTrust"));
        return item && item->isVisible() ? item->property("text").toString().toStdString() : std::string();
    };
    ASSERT_TRUE(until([&] { return shownText("stateLine") == "Waiting for your permission"; }))
        << shownText("stateLine") << " / " << trust->stateLineKey().value_or("no state line");
    EXPECT_EQ(shownText("codexTrustCaption"),
              "Codex may ask you once to trust the Quillmere hooks: run codex and type /hooks");
    EXPECT_EQ(one("trustPrompt", one("codexTrust")), nullptr) << "no desktop app to ask";
    ASSERT_NO_FATAL_FAILURE(show(one("codexTrust")));
    grab("settings-agents-codex-trust-waiting");

    std::string written = testing::readFile(std::filesystem::path(testing::paths::ownFixtures) /
                                            "codex/config-after-trust-all.toml");
    for (std::size_t at = written.find("@HOME@"); at != std::string::npos; at = written.find("@HOME@", at))
        written.replace(at, 6, home.path().string());
    testing::writeFile(home.path() / ".codex/config.toml", written);
    trust->refresh();
    ASSERT_TRUE(until([&] { return shownText("stateLine") == "Connected"; })) << shownText("stateLine");
    EXPECT_EQ(shownText("codexTrustCaption"), "");
    ASSERT_NO_FATAL_FAILURE(show(one("codexTrust")));
    grab("settings-agents-codex-trust-connected");
    trustReads.waitUntilIdle();
}

// OpenClaw reads its openclaw.json as JSON5; the installer rewrites only strict JSON, so a commented file
// keeps the plugin unregistered. From the first look at the page, before any switch is flipped, the row says
// so and why, while its switch still reads on.
TEST_F(AgentsPageView, OpenClawsRowSaysAtLaunchWhyACommentedConfigurationHoldsNoRegistration) {
    const std::filesystem::path config = home.path() / ".openclaw/openclaw.json";
    const std::string commented = "{\n  // the gateway's own port\n  \"gateway\": {\"port\": 18789},\n}\n";
    std::filesystem::create_directories(config.parent_path());
    testing::writeFile(config, commented);
    settings->setValue("cli_enabled_openclaw", true);
    // What the launch's install does: the plugin's files go in, the registration is refused.
    EXPECT_FALSE(ConfigInstaller::install(*settings));
    ASSERT_TRUE(std::filesystem::exists(home.path() / ".openclaw/vidav-plugin/index.ts"));

    ASSERT_TRUE(openOnAgents());
    const auto failure = [&] {
        QQuickItem* item = inRow("openclaw", "agentRowFailure");
        return item && item->isVisible() ? item->property("text").toString().toStdString() : std::string();
    };
    ASSERT_TRUE(until([&] { return !failure().empty(); })) << "the row shows no failure";
    EXPECT_EQ(failure(), "Could not install hooks: OpenClaw's plugin is not registered and " +
                             config.string() +
                             " is left as it is: it is not strict JSON (a comment or a trailing comma is not "
                             "rewritten)");
    EXPECT_TRUE(switchOn("openclaw"));
    QQuickItem* hooksLine = inRow("openclaw", "agentRowPath");
    EXPECT_TRUE(hooksLine == nullptr || !hooksLine->isVisible()) << "no path as if the plugin were in place";
    ASSERT_NO_FATAL_FAILURE(show(inRow("openclaw", "agentRowFailure")));
    grab("settings-agents-openclaw-unregistered");
    EXPECT_EQ(testing::readFile(config), commented);

    // Once the user's file is strict JSON, the next switch registers the plugin and the failure goes.
    testing::writeFile(config, "{\"gateway\": {\"port\": 18789}}\n");
    clickShown(inRow("openclaw", "agentRowSwitch"));
    ASSERT_TRUE(until([&] { return !switchOn("openclaw") && !AgentHookMutation::shared().isBusy(); }));
    clickShown(inRow("openclaw", "agentRowSwitch"));
    ASSERT_TRUE(until([&] { return switchOn("openclaw") && !AgentHookMutation::shared().isBusy(); }));
    EXPECT_TRUE(until([&] { return failure().empty(); })) << failure();
    EXPECT_TRUE(ConfigInstaller::isInstalled("openclaw"));
}

TEST_F(AgentsPageView, ReinstallAndUninstallReportOnTheStatusLineAndAdvancedHoldsTheAnswersRow) {
    settings->setValue("cli_enabled_gemini", true);
    ASSERT_TRUE(openOnAgents());
    EXPECT_EQ(one("agentsStatus"), nullptr) << "empty on a new page";
    clickShown(one("agentsReinstall"));
    ASSERT_TRUE(until([&] {
        QQuickItem* status = one("agentsStatusText");
        return status && status->property("text").toString() == "Hooks installed";
    })) << statusText();
    EXPECT_EQ(one("agentsStatusMark")->property("text").toString(), "✓");
    ASSERT_TRUE(until([&] { return switchOn("gemini") && inRow("gemini", "agentRowPath") != nullptr; }));
    grab("settings-agents-reinstalled");

    clickShown(one("agentsUninstall"));
    ASSERT_TRUE(until([&] {
        QQuickItem* status = one("agentsStatusText");
        return status && status->property("text").toString() == "Hooks uninstalled";
    })) << statusText();
    ASSERT_TRUE(until([&] { return !switchOn("gemini") && inRow("gemini", "agentRowPath") == nullptr; }));
    const std::string gemini = testing::readFile(home.path() / ".gemini/settings.json");
    EXPECT_EQ(gemini.find(".vidav/"), std::string::npos) << gemini;
    grab("settings-agents-uninstalled");

    // "Advanced" starts closed (the answers were off) and opens on a click; switched on with no controller,
    // the row says nothing is connected and where the socket was looked for.
    EXPECT_EQ(one("codexAnswersRow"), nullptr);
    clickShown(one("agentsCodexAdvanced"));
    ASSERT_TRUE(until([&] { return one("codexAnswersRow") != nullptr; }));
    EXPECT_EQ(one("codexAnswersStatus"), nullptr);
    clickShown(one("codexAnswersSwitch"));
    ASSERT_TRUE(until([&] { return one("codexAnswersStatus") != nullptr; }));
    EXPECT_EQ(settings->boolean("codexCLIAnswersEnabled"), true);
    EXPECT_EQ(one("codexAnswersStatus")->property("text").toString(), "No shared server connected");
    EXPECT_EQ(one("codexAnswersSocket")->property("text").toString(),
              "Looked for ~/.codex/app-server-control/app-server-control.sock");
    ASSERT_TRUE(until([&] { return drawnSwitchOn(one("codexAnswersSwitch")); })) << "drawn as on";
    grab("settings-agents-codex-answers");
}

// The answers row over the real question channel and controller, the real control-socket transport and a
// stand-in of Codex's shared server (python3-websockets): the switch connects at once and the open row reads
// "Connected"; the server going away turns it to "No shared server connected" with the socket's place; with
// the server back, "Check connection" connects again; off, the row hides its status and the connection ends.
TEST_F(AgentsPageView, TheAnswersRowFollowsTheControlSocketConnectionAndChecksItAgain) {
    const std::filesystem::path codexHome = home.path() / "codex-elsewhere";
    ::setenv("CODEX_HOME", codexHome.c_str(), 1);
    const std::string socket = (codexHome / "app-server-control/app-server-control.sock").string();
    IoThread io;
    test::SmallCardStore cards;
    CodexIntegration codex;
    codex.cliQuestionsSetup.transportFactory = codexControlSocketTransports(queue, io.context());
    ScriptedQuestionQueue questions;
    ScriptedPanelSurface panel;
    ScriptedStateChores chores;
    struct Silent : EventSounds {
        void handleEvent(const std::string&) override {}
    } silent;
    CodexCLIQuestionChannel::Links links;
    links.clock = VidavClock::system();
    links.mainQueue = &queue;
    links.settings = settings.get();
    links.codex = &codex;
    links.questions = &questions;
    links.surface = &panel;
    links.chores = &chores;
    links.sounds = &silent;
    CodexCLIQuestionChannel channel(cards, std::move(links));
    controller.setCodexCLIQuestions(&channel);
    // The page and its window go before the channel they follow, and no socket work comes after.
    struct Closing {
        std::function<void()> run;
        ~Closing() { run(); }
    } closing{[&] {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setCodexCLIQuestions(nullptr);
        queue.runPending();
        io.stop();
    }};
    std::optional<testing::PeerProcess> server;
    const auto startServer = [&] {
        const std::filesystem::path ready = home.path() / "server-ready";
        std::filesystem::remove(ready);
        server.emplace(
            std::vector<std::string>{
                "/usr/bin/python3",
                (std::filesystem::path(testing::paths::ownFixtures) / "peers/codex_control_socket.py")
                    .string(),
                socket, (home.path() / "server.log").string(), ready.string()},
            std::vector<std::string>{}, home.path() / "server.out");
        return until([&] { return std::filesystem::exists(ready); });
    };
    const auto statusText = [&] {
        QQuickItem* status = one("codexAnswersStatus");
        return status ? status->property("text").toString().toStdString() : std::string("<none>");
    };
    const auto socketText = [&] {
        QQuickItem* line = one("codexAnswersSocket");
        return line ? line->property("text").toString().toStdString() : std::string("<none>");
    };
    ASSERT_TRUE(startServer()) << testing::readFile(home.path() / "server.out");

    ASSERT_TRUE(openOnAgents());
    clickShown(one("agentsCodexAdvanced"));
    ASSERT_TRUE(until([&] { return one("codexAnswersRow") != nullptr; }));
    clickShown(one("codexAnswersSwitch"));
    ASSERT_TRUE(until([&] { return statusText() == "Connected"; })) << statusText();
    EXPECT_EQ(settings->boolean("codexCLIAnswersEnabled"), true);
    EXPECT_TRUE(one("codexAnswersSwitch")->property("checked").toBool());
    EXPECT_EQ(one("codexAnswersSocket"), nullptr) << "no socket line while connected";
    ASSERT_TRUE(until([&] { return drawnSwitchOn(one("codexAnswersSwitch")); })) << "drawn as on";
    grab("settings-agents-codex-answers-connected");

    server.reset();
    ASSERT_TRUE(until([&] { return statusText() == "No shared server connected"; })) << statusText();
    // The place the controller looked, inside the home written with "~".
    ASSERT_TRUE(until([&] {
        return socketText() == "Looked for ~/codex-elsewhere/app-server-control/app-server-control.sock";
    })) << socketText();
    grab("settings-agents-codex-answers-lost");

    ASSERT_TRUE(startServer()) << testing::readFile(home.path() / "server.out");
    clickShown(one("codexAnswersCheck"));
    ASSERT_TRUE(until([&] { return statusText() == "Connected"; })) << statusText();
    EXPECT_EQ(one("codexAnswersSocket"), nullptr);

    clickShown(one("codexAnswersSwitch"));
    ASSERT_TRUE(until([&] { return one("codexAnswersStatus") == nullptr; }));
    ASSERT_TRUE(until([&] { return !drawnSwitchOn(one("codexAnswersSwitch")); })) << "drawn as off";
    EXPECT_EQ(settings->boolean("codexCLIAnswersEnabled"), false);
    EXPECT_FALSE(one("codexAnswersSwitch")->property("checked").toBool());
    EXPECT_EQ(channel.connectionState(), CodexCLIConnectionState::disconnected);
    ASSERT_TRUE(until([&] {
        const std::string heard = testing::readFile(home.path() / "server.log");
        return heard.ends_with("closed\n") && heard.find("initialized\n") != std::string::npos;
    }));
    grab("settings-agents-codex-answers-off");
}

TEST_F(AgentsPageView, ClaudesSwitchSaysItShowsItsSessionsAndActsAtOnceLeavingItsHooksLine) {
    std::filesystem::create_directories(home.path() / ".claude");
    settings->setValue("cli_enabled_claude", true);
    ASSERT_TRUE(openOnAgents());
    QQuickItem* label = inRow("claude", "agentRowSessionsLabel");
    QQuickItem* toggle = inRow("claude", "agentRowSwitch");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(toggle, nullptr);
    ASSERT_NO_FATAL_FAILURE(show(toggle));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->property("text").toString(), "Sessions");
    const QPointF labelRight = label->mapToItem(toggle, QPointF(label->width(), label->height() / 2));
    EXPECT_LE(labelRight.x(), 0.5) << "the word stands left of the switch it names";
    EXPECT_GT(labelRight.y(), 0);
    EXPECT_LT(labelRight.y(), toggle->height());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), "Claude Code · Sessions");
    QQuickItem* codexLabel = inRow("codex", "agentRowSessionsLabel");
    EXPECT_TRUE(codexLabel == nullptr || !codexLabel->isVisible())
        << "only Claude has a second switch to tell apart";
    const QString hooksLine = inRow("claude", "agentRowHooksButton")->property("text").toString();
    grab("settings-agents-claude-sessions-on");

    click(toggle);
    ASSERT_TRUE(until([&] { return !switchOn("claude"); }));
    EXPECT_EQ(settings->boolean("cli_enabled_claude"), false) << "stored at once, no write to wait for";
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".claude/settings.json"));
    EXPECT_EQ(inRow("claude", "agentRowHooksButton")->property("text").toString(), hooksLine);
    // The handle slides over: the picture is taken once two frames in a row are the same.
    QImage before;
    ASSERT_TRUE(until([&] {
        drawnOnce();
        const QImage now = host.window()->grabWindow();
        return std::exchange(before, now) == now;
    }));
    grab("settings-agents-claude-sessions-off");
}

/// Types `text` where the real pointer clicked last, as a person at the keyboard.
class AgentsPageSectionsView : public AgentsPageView {
protected:
    void typeInto(QQuickItem* field, const std::string& text) {
        clickShown(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 10000));
        desktop.run("xdotool key ctrl+a BackSpace");
        if (!text.empty())
            desktop.run("xdotool type --delay 5 -- '" + text + "'");
    }
    QString textOf(const QString& name) const {
        QQuickItem* item = one(name);
        return item ? item->property("text").toString() : QString("<none>");
    }
    QString fieldText(const QString& name) const { return textOf(name + "-input"); }
};

TEST_F(AgentsPageSectionsView, TheAddFormStoresAnAgentWritesItsHooksAndRemoveTakesThemOut) {
    // The agent's own folder; a switched-on agent's write puts the bridge in the install folder.
    std::filesystem::create_directories(home.path() / ".mytool");
    std::filesystem::create_directories(home.path() / ".vidav");
    ASSERT_TRUE(openOnAgents());
    ASSERT_NE(one("customCLINone"), nullptr);
    EXPECT_EQ(textOf("customCLINone"), "No custom CLI configured");
    EXPECT_EQ(fieldText("customCLIConfigKey"), "hooks");
    EXPECT_EQ(one("customCLITemplate")->property("currentText").toString(), "Claude");
    show(one("customCLIAdd"));
    grab("settings-agents-custom-empty");

    // A rejected add reports on the status line and keeps the form as typed.
    typeInto(one("customCLIName-input"), "My Tool");
    clickShown(one("customCLIAdd"));
    ASSERT_TRUE(until([&] { return textOf("agentsStatusText") == "Source cannot be empty"; }))
        << statusText();
    EXPECT_EQ(textOf("agentsStatusMark"), "✕");
    EXPECT_EQ(fieldText("customCLIName"), "My Tool");

    typeInto(one("customCLISource-input"), " MyTool ");
    typeInto(one("customCLIConfigPath-input"), "~/.mytool/settings.json");
    clickShown(one("customCLIAdd"));
    ASSERT_TRUE(until([&] {
        return textOf("agentsStatusText") == "Custom CLI saved" && one("customCLI-mytool") != nullptr &&
               rowOf("mytool") != nullptr && !AgentHookMutation::shared().isBusy();
    })) << statusText();
    EXPECT_EQ(textOf("agentsStatusMark"), "✓");
    EXPECT_EQ(one("customCLINone"), nullptr);
    EXPECT_EQ(one("customCLIEntryName", one("customCLI-mytool"))->property("text").toString(), "My Tool");
    EXPECT_EQ(one("customCLICaption", one("customCLI-mytool"))->property("text").toString(),
              "mytool · ~/.mytool/settings.json");
    for (const char* field : {"customCLIName", "customCLISource", "customCLIConfigPath"})
        EXPECT_EQ(fieldText(field), "") << field;
    EXPECT_EQ(fieldText("customCLIConfigKey"), "hooks");
    const std::string written = testing::readFile(home.path() / ".mytool/settings.json");
    EXPECT_NE(written.find(".vidav/"), std::string::npos) << written;
    ASSERT_TRUE(until([&] { return switchOn("mytool"); }));
    show(one("customCLIAdd"));
    grab("settings-agents-custom-one");

    // The trash button switches the agent off, takes our entries out and forgets it; the line stays.
    QQuickItem* remove = one("customCLIRemove", one("customCLI-mytool"));
    ASSERT_NE(remove, nullptr);
    clickShown(remove);
    ASSERT_TRUE(until([&] {
        return one("customCLI-mytool") == nullptr && rowOf("mytool") == nullptr &&
               !AgentHookMutation::shared().isBusy();
    }));
    EXPECT_NE(one("customCLINone"), nullptr);
    EXPECT_EQ(textOf("agentsStatusText"), "Custom CLI saved");
    const std::string after = testing::readFile(home.path() / ".mytool/settings.json");
    EXPECT_EQ(after.find(".vidav/"), std::string::npos) << after;
}

TEST_F(AgentsPageSectionsView, EveryEventSettingIsStoredAsItChangesAndTheWebhookFieldsShowWhenOn) {
    int applications = 0;
    controller.setApplyPluginSessionMode([&] { ++applications; });
    settings->setValue("maxToolHistory", 30);
    settings->setValue("autoApproveTools", "Bash,TodoWrite");
    settings->setValue("webhookURL", "http://127.0.0.1:9/hooks");
    settings->setValue("webhookEventFilter", "Stop");
    ASSERT_TRUE(openOnAgents());

    // Sessions: the stored mode is chosen; a stored history not offered chooses nothing.
    QQuickItem* mode = one("pluginSessionMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->property("currentText").toString(), "Merge into the main session");
    EXPECT_EQ(one("toolHistoryLimit")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(one("toolHistoryLimit")->property("displayText").toString(), "");
    // "Hide", picked from the open list, is stored and applied once.
    clickShown(mode);
    ASSERT_TRUE(until([&] { return one("pluginSessionModeOption-hide") != nullptr; }));
    drawnOnce();
    click(one("pluginSessionModeOption-hide"));
    ASSERT_TRUE(until([&] { return settings->string("pluginSessionMode") == "hide"; }));
    EXPECT_EQ(applications, 1);
    EXPECT_EQ(mode->property("currentText").toString(), "Hide");

    // Auto-approve: the switches read the stored list; one switched on joins it, sorted, the rest kept.
    QQuickItem* todoWrite = one("autoApprove-TodoWrite");
    ASSERT_NE(todoWrite, nullptr);
    EXPECT_TRUE(one("autoApproveSwitch", todoWrite)->property("checked").toBool());
    clickShown(one("autoApproveSwitch", one("autoApprove-TaskGet")));
    ASSERT_TRUE(until([&] { return settings->string("autoApproveTools") == "Bash,TaskGet,TodoWrite"; }))
        << settings->string("autoApproveTools").value_or("");
    EXPECT_TRUE(one("autoApproveSwitch", one("autoApprove-TaskGet"))->property("checked").toBool());

    // The Claude folder: the footer follows the field as it is typed; emptied, the detected one.
    EXPECT_EQ(textOf("claudeConfigDirResolved"), "Currently using: ~/.claude");
    typeInto(one("claudeConfigDir-input"), "~/work/claude/");
    ASSERT_TRUE(until([&] { return textOf("claudeConfigDirResolved") == "Currently using: ~/work/claude"; }))
        << textOf("claudeConfigDirResolved").toStdString();
    EXPECT_EQ(settings->string("claude_config_dir"), "~/work/claude/");
    typeInto(one("claudeConfigDir-input"), "");
    ASSERT_TRUE(until([&] { return textOf("claudeConfigDirResolved") == "Currently using: ~/.claude"; }));

    // Ignored folders: stored as typed.
    typeInto(one("excludedHookCwd-input"), ".claude-mem,/tmp/skip");
    ASSERT_TRUE(
        until([&] { return settings->string("excludedHookCwdSubstrings") == ".claude-mem,/tmp/skip"; }));

    // The webhook: off, only the switch and the description; on, both fields as stored and the hint.
    EXPECT_EQ(one("webhookURL"), nullptr);
    EXPECT_EQ(one("webhookFilterHint"), nullptr);
    ASSERT_NE(one("webhookDesc"), nullptr);
    show(one("webhookDesc"));
    grab("settings-agents-webhook-off");
    clickShown(one("webhookSwitch"));
    ASSERT_TRUE(until([&] { return one("webhookURL") != nullptr; }));
    EXPECT_EQ(settings->boolean("webhookEnabled"), true);
    EXPECT_EQ(fieldText("webhookURL"), "http://127.0.0.1:9/hooks");
    EXPECT_EQ(fieldText("webhookFilter"), "Stop");
    ASSERT_NE(one("webhookFilterHint"), nullptr);
    EXPECT_EQ(textOf("webhookFilterHint"),
              "Comma-separated event names (PreToolUse or pre_tool_use). Empty forwards every event.");
    typeInto(one("webhookFilter-input"), "PreToolUse, Stop");
    ASSERT_TRUE(until([&] { return settings->string("webhookEventFilter") == "PreToolUse, Stop"; }));
    show(one("webhookFilterHint"));
    grab("settings-agents-webhook-on");

    // Plain http to another host: the page says why it is never contacted, under the field.
    EXPECT_EQ(one("webhookURLRefusal"), nullptr) << "a loopback URL is used";
    typeInto(one("webhookURL-input"), "http://hooks.example.net/in");
    ASSERT_TRUE(until([&] { return settings->string("webhookURL") == "http://hooks.example.net/in"; }));
    ASSERT_TRUE(until([&] { return one("webhookURLRefusal") != nullptr; }));
    QQuickItem* refusal = one("webhookURLRefusal");
    EXPECT_EQ(textOf("webhookURLRefusal"), "Not used: plain http is sent only to this computer (localhost, "
                                           "127.0.0.1, ::1). Use an https URL for any other host.");
    QQuickItem* field = one("webhookURL");
    ASSERT_NE(field, nullptr);
    show(refusal);
    // The column places the line once it shows.
    EXPECT_TRUE(until([&] {
        return refusal->mapToScene(QPointF(0, 0)).y() >= field->mapToScene(QPointF(0, field->height())).y();
    })) << "the line stands under the field it speaks of";
    grab("settings-agents-webhook-http-refused");
}

} // namespace
} // namespace vidav
