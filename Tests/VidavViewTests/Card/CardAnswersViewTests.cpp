// A waiting card's answers and acts in real windows: the inline permission blocks of two sessions fed by two
// real bridges (a person's click answers the head), the ask and notice lines, the done tick and the rename
// popover typed into with xdotool.
#include "HookServerHarness.h"
#include "TestSupport.h"
#include "ViewTestHost.h"

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Qt/Card/QmlCardLines.h"
#include "Vidav/Qt/Card/QmlInlinePermission.h"
#include "Vidav/Qt/Card/QmlManualDoneTick.h"
#include "Vidav/Qt/Card/QmlRenamePopover.h"
#include "Vidav/Qt/Card/QmlTickBurst.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <chrono>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

class CardAnswersViewTest : public ::testing::Test {
protected:
    ~CardAnswersViewTest() override { host.close(); }

    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        return host.pumpUntil(done, limit);
    }
    void pumpFor(std::chrono::milliseconds span) {
        host.pumpUntil([] { return false; }, span);
    }
    /// The drawn item called `name` inside the item called `within` (anywhere when empty).
    QQuickItem* item(const QString& name, const QString& within = {}) const {
        for (QQuickItem* candidate : host.drawnItems()) {
            if (candidate->objectName() != name)
                continue;
            if (within.isEmpty())
                return candidate;
            for (QQuickItem* up = candidate->parentItem(); up != nullptr; up = up->parentItem())
                if (up->objectName() == within)
                    return candidate;
        }
        return nullptr;
    }
    QString text(const QString& name, const QString& within = {}) const {
        const QQuickItem* found = item(name, within);
        return found == nullptr ? QString() : found->property("text").toString();
    }
    void clickAt(QPoint screen) {
        xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click", "1"});
    }
    void click(QQuickItem* target) { host.click(target); }
    /// Shows `body` on a card's face; each of `models` is a root property of its name.
    QQuickWindow* showOnCard(const QString& body, const std::vector<std::pair<QString, QObject*>>& models,
                             QSize size) {
        QString document = "import QtQuick\nimport QtQuick.Window\nimport Vidav\nRectangle {\n    id: root\n";
        QVariantMap properties;
        for (const auto& [name, model] : models) {
            document += "    required property QtObject " + name + "\n";
            properties.insert(name, QVariant::fromValue(model));
        }
        document +=
            "    width: Window.width; height: Window.height\n    color: VidavTheme.cardFace\n" + body + "}\n";
        return host.show(document, properties, size, Qt::black);
    }
    void xdotool(const QStringList& arguments) { ASSERT_EQ(QProcess::execute("xdotool", arguments), 0); }

    ViewTestHost host;
    AppState& state = *host.app.state;
};

class InlinePermissionViewTest : public CardAnswersViewTest {
protected:
    InlinePermissionViewTest() { server.start(); }
    ~InlinePermissionViewTest() override {
        host.close();
        server.stop();
    }

    AppStateHookServer hooks{state, host.app.queue, host.app.clock.clock(), host.app.settings};
    HookServer& server = hooks.server;
    QmlInlinePermission first{state.panel(), state.panel(), "s1", host.app.settings};
    QmlInlinePermission second{state.panel(), state.panel(), "s2", host.app.settings};
};

TEST_F(InlinePermissionViewTest, TheHeadAnswersInPlaceAndTheSecondMovesUp) {
    ASSERT_NE(showOnCard(R"(
    Column {
        x: 12; y: 12; width: parent.width - 24; spacing: 18
        InlinePermissionBlock { objectName: "card1"; width: parent.width; model: root.first }
        InlinePermissionBlock { objectName: "card2"; width: parent.width; model: root.second }
    }
)",
                         {{"first", &first}, {"second", &second}}, {520, 260}),
              nullptr);
    BridgeChild bridge1({"--source", "claude"},
                        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/home/dev/app",)"
                        R"("tool_name":"Bash","tool_input":{"command":"  make -j8 test  "},)"
                        R"("permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash"}]}]})");
    ASSERT_TRUE(pumpUntil([&] { return first.shown(); }));
    BridgeChild bridge2({"--source", "claude"},
                        R"({"hook_event_name":"PermissionRequest","session_id":"s2","cwd":"/home/dev/site",)"
                        R"("tool_name":"Edit","tool_input":{"file_path":"/home/dev/site/index.html",)"
                        R"("old_string":"<h1>Old</h1>","new_string":"<h1>New</h1>"}})");
    ASSERT_TRUE(pumpUntil([&] { return second.shown() && item("inlineKey_deny", "card2") != nullptr; }));

    EXPECT_EQ(text("inlineQueueLabel", "card1"), "Approval 1/2: Bash");
    EXPECT_EQ(text("inlineQueueLabel", "card2"), "Approval 2/2: Edit");
    // The session's own description of the call wins over the command.
    EXPECT_EQ(first.summaryText(), "make -j8 test");
    for (const char* key : {"inlineKey_allowOnce", "inlineKey_always", "inlineKey_deny"}) {
        EXPECT_TRUE(item(key, "card1")->isEnabled()) << key;
        EXPECT_DOUBLE_EQ(item(key, "card1")->opacity(), 1.0) << key;
        EXPECT_FALSE(item(key, "card2")->isEnabled()) << key;
        EXPECT_DOUBLE_EQ(item(key, "card2")->opacity(), 0.55) << key;
    }
    EXPECT_TRUE(item("inlineKey_details", "card2")->isEnabled());
    EXPECT_FALSE(host.grab("InlinePermission-head-and-second").isNull());

    // The second card's keys ignore a person's click; its details key works.
    click(item("inlineKey_deny", "card2"));
    pumpFor(300ms);
    EXPECT_FALSE(bridge2.exited());
    click(item("inlineKey_details", "card2"));
    ASSERT_TRUE(pumpUntil([&] { return item("inlineDetails", "card2")->isVisible(); }));
    EXPECT_EQ(item("inlineKey_details", "card2")->property("title").toString(), "Collapse");
    pumpFor(200ms);
    EXPECT_FALSE(host.grab("InlinePermission-details-open").isNull());

    click(item("inlineKey_allowOnce", "card1"));
    ASSERT_TRUE(pumpUntil([&] { return bridge1.exited(); }));
    EXPECT_NE(bridge1.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge1.standardOutput();
    ASSERT_TRUE(pumpUntil([&] { return text("inlineQueueLabel", "card2") == "Approval 1/1: Edit"; }));
    EXPECT_TRUE(item("inlineKey_deny", "card2")->isEnabled());
    EXPECT_FALSE(item("card1")->isVisible()) << "the answered block goes";
    click(item("inlineKey_deny", "card2"));
    ASSERT_TRUE(pumpUntil([&] { return bridge2.exited(); }));
    EXPECT_NE(bridge2.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << bridge2.standardOutput();
}

// A Write of a deeply nested file, its details open: the path row keeps the end of the path in view behind
// an ellipsis and stays inside the card, as the plate's does.
TEST_F(InlinePermissionViewTest, AVeryLongPathInTheDetailsEndsWithItsFileBehindAnEllipsis) {
    ASSERT_NE(showOnCard(R"(
    InlinePermissionBlock { objectName: "card1"; x: 12; y: 12; width: parent.width - 24; model: root.first }
)",
                         {{"first", &first}}, {420, 200}),
              nullptr);
    std::string path = "/home/dev/app";
    for (int depth = 0; depth < 10; ++depth)
        path += "/folder/structure-level-" + std::to_string(depth);
    path += "/the-file-written.md";
    const JSONValue payload{{"hook_event_name", "PermissionRequest"},
                            {"session_id", "s1"},
                            {"cwd", "/home/dev/app"},
                            {"tool_name", "Write"},
                            {"tool_input", {{"file_path", path}, {"content", "# Notes\n"}}}};
    BridgeChild bridge({"--source", "claude"}, compactJSON(payload));
    ASSERT_TRUE(pumpUntil([&] { return first.shown() && item("inlineKey_details", "card1") != nullptr; }));
    // The keys settle in their row before a click can find them.
    pumpFor(300ms);
    click(item("inlineKey_details", "card1"));
    ASSERT_TRUE(pumpUntil([&] { return item("inlineDetail_path", "card1") != nullptr; }));
    pumpFor(200ms);
    const QQuickItem* row = item("inlineDetail_path", "card1");
    EXPECT_EQ(row->property("text").toString(), QString::fromStdString(path));
    EXPECT_TRUE(row->property("truncated").toBool());
    EXPECT_EQ(row->property("lineCount").toInt(), 1);
    EXPECT_LE(row->property("contentWidth").toReal(), row->width() + 0.5) << "the path runs past its box";
    const QQuickItem* block = item("card1");
    EXPECT_TRUE(block->mapRectToScene(block->boundingRect())
                    .adjusted(-0.5, -0.5, 0.5, 0.5)
                    .contains(row->mapRectToScene(QRectF(0, 0, row->property("contentWidth").toReal(),
                                                         row->property("contentHeight").toReal()))));
    const QImage shot = host.grab("InlinePermission-long-path");
    EXPECT_TRUE(beginsWithEllipsis(shot, *row)) << "the path's head is not cut with an ellipsis";
    click(item("inlineKey_deny", "card1"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
}

TEST_F(CardAnswersViewTest, FailureTombstoneAndStalledCardLines) {
    auto& tomb = host.app.addCard("tomb", AgentActivity::idle);
    tomb.isTombstone = true;
    tomb.failure = FailureInfo{"Claude Code crashed", "Run it again with --resume", kAppStateStart};
    auto& stalled = host.app.addCard("stalled", AgentActivity::needsInput);
    stalled.limitStall = LimitStall{.sentence = "You've hit your usage limit · resets 4pm"};
    stalled.serverWait = ServerWait{.sentence = "Overloaded: the server is busy, retrying"};
    stalled.codexQuestionHeader = "Which migration should run first?";
    stalled.source = "codex";
    stalled.failure = FailureInfo{"Request failed", " ", kAppStateStart};
    QmlCardLines tombLines(state.panel(), state.panel(), "tomb");
    QmlCardLines stalledLines(state.panel(), state.panel(), "stalled");
    ASSERT_NE(showOnCard(R"(
    Column {
        x: 12; y: 12; width: parent.width - 24; spacing: 6
        FailureLine { objectName: "tombFailure"; width: parent.width; text: root.tomb.failureText
                      markInk: root.tomb.failureMarkInk; textInk: root.tomb.failureTextInk }
        Item { width: 1; height: 14 }
        AskHeadline { objectName: "stalledHeadline"; width: parent.width; text: root.stalled.askHeadline }
        CardHintLine { objectName: "stalledCodexHint"; text: root.stalled.codexHint }
        FailureLine { objectName: "stalledFailure"; width: parent.width; text: root.stalled.failureText
                      markInk: root.stalled.failureMarkInk; textInk: root.stalled.failureTextInk }
        StallLine { objectName: "serverWait"; width: parent.width; text: root.stalled.serverWaitText }
        StallLine { objectName: "limitStall"; width: parent.width; text: root.stalled.limitStallText }
    }
)",
                         {{"tomb", &tombLines}, {"stalled", &stalledLines}}, {460, 230}),
              nullptr);
    pumpFor(100ms);
    EXPECT_EQ(text("failureText", "tombFailure"), "Claude Code crashed \u2014 Run it again with --resume");
    EXPECT_EQ(tombLines.failureTextInk(), "alert");
    EXPECT_EQ(text("stalledHeadline"), "Which migration should run first?");
    EXPECT_EQ(text("stalledCodexHint"), "Answer in Codex");
    EXPECT_EQ(text("failureText", "stalledFailure"), "Request failed") << "a blank hint is left out";
    EXPECT_EQ(stalledLines.failureTextInk(), "alertOnPlate");
    EXPECT_EQ(text("stallText", "limitStall"), "You've hit your usage limit \u00B7 resets 4pm");
    EXPECT_FALSE(host.grab("CardLines-failure-tombstone-and-stalled-card").isNull());

    stalledLines.setCodexPanelAnswers(true);
    pumpFor(50ms);
    EXPECT_FALSE(item("stalledCodexHint")->isVisible()) << "nothing when the panel can answer";
    int tombTold = 0;
    int stalledTold = 0;
    QObject::connect(&tombLines, &QmlCardLines::linesChanged, [&tombTold] { ++tombTold; });
    QObject::connect(&stalledLines, &QmlCardLines::linesChanged, [&stalledTold] { ++stalledTold; });
    state.updateSessions([](SessionMap& cards) { cards.at("tomb").failureAcknowledged = true; });
    ASSERT_TRUE(pumpUntil([&] { return tombLines.failureTextInk() == "textSecondary"; }));
    pumpFor(50ms);
    EXPECT_EQ(tombTold, 1);
    EXPECT_EQ(stalledTold, 0) << "another card's change leaves lines that did not move untold";
}

TEST_F(CardAnswersViewTest, TheTickMarksWithABurstAndVetoesASeal) {
    host.app.addCard("s1", AgentActivity::idle);
    QmlManualDoneTick tick(state.panel(), state.panel(), "s1");
    ASSERT_NE(showOnCard(R"(
    ManualDoneTick { objectName: "tick"; anchors.centerIn: parent; model: root.tick }
)",
                         {{"tick", &tick}}, {120, 80}),
              nullptr);
    pumpFor(50ms);
    EXPECT_EQ(item("tickIcon")->property("symbol").toString(), "circle");
    EXPECT_DOUBLE_EQ(item("tickBurst")->property("progress").toDouble(), 1.0) << "nothing shows at rest";
    click(item("tick"));
    ASSERT_TRUE(pumpUntil([&] { return tick.burst() == 1; }));
    EXPECT_TRUE(state.cards().at("s1").manuallyDone);
    pumpUntil([&] { return item("tickBurst")->property("progress").toDouble() > 0.3; }, 2s);
    EXPECT_FALSE(host.grab("ManualDoneTick-burst").isNull());
    ASSERT_TRUE(
        pumpUntil([&] { return item("tickIcon")->property("symbol").toString() == "checkmark.circle"; }));
    click(item("tick"));
    ASSERT_TRUE(pumpUntil([&] { return !state.cards().at("s1").manuallyDone; }));
    EXPECT_EQ(tick.burst(), 1) << "unmarking plays nothing";

    tick.setSealed(true);
    click(item("tick"));
    pumpFor(200ms);
    EXPECT_FALSE(state.cards().at("s1").manuallyDone) << "a sealed card's click only vetoes the seal";
    EXPECT_TRUE(state.cards().at("s1").sealVetoed);
    EXPECT_EQ(tick.burst(), 1);
}

TEST_F(CardAnswersViewTest, RenameTypedWithTheKeyboardIsStoredAndEscapeStoresNothing) {
    host.app.addCard("s1").cwd = "/home/dev/shop";
    InMemorySettingsBackend defaults;
    QmlRenamePopover rename(state.panel(), state.panel(), state.panel(), "s1", defaults);
    ASSERT_NE(showOnCard(R"(
    Rectangle {
        objectName: "card"
        x: 20; y: 10; width: parent.width - 40; height: 44; radius: 10
        color: VidavTheme.cardFace
        border.width: 1
        border.color: VidavTheme.cardEdge
        RenamePopover { model: root.rename }
    }
)",
                         {{"rename", &rename}}, {320, 140}),
              nullptr);
    const QString title = QString::fromStdString(state.cards().at("s1").cardTitle(std::nullopt));
    rename.open();
    ASSERT_TRUE(pumpUntil([&] {
        const auto* field = item("renameField");
        return field != nullptr && field->hasActiveFocus() && host.window()->isActive();
    }));
    EXPECT_EQ(text("renameField"), title);
    EXPECT_EQ(item("renameField")->width(), 220);
    EXPECT_TRUE(state.bookkeeping().panelPopoversOpen().contains(PanelPopover::rename("s1")));
    pumpFor(100ms);
    EXPECT_FALSE(host.grab("RenamePopover").isNull());

    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "  Checkout flow "});
    ASSERT_TRUE(pumpUntil([&] { return rename.draft() == "  Checkout flow "; }));
    xdotool({"key", "Return"});
    ASSERT_TRUE(pumpUntil([&] { return !rename.shown(); }));
    EXPECT_FALSE(state.bookkeeping().panelPopoversOpen().contains(PanelPopover::rename("s1")));
    const auto stored = SessionNameStore::record("claude|/home/dev/shop", defaults);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "Checkout flow");

    rename.open();
    ASSERT_TRUE(
        pumpUntil([&] { return item("renameField") != nullptr && item("renameField")->hasActiveFocus(); }));
    EXPECT_EQ(text("renameField"), "Checkout flow");
    xdotool({"type", "--delay", "20", "xyz"});
    ASSERT_TRUE(pumpUntil([&] { return rename.draft().endsWith("xyz"); }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(pumpUntil([&] { return !rename.shown(); }));
    EXPECT_EQ(SessionNameStore::record("claude|/home/dev/shop", defaults)->name, "Checkout flow");

    // An outside click closes it and stores nothing.
    rename.open();
    ASSERT_TRUE(
        pumpUntil([&] { return item("renameField") != nullptr && item("renameField")->hasActiveFocus(); }));
    xdotool({"type", "--delay", "20", "abc"});
    ASSERT_TRUE(pumpUntil([&] { return rename.draft().endsWith("abc"); }));
    clickAt(host.window()->mapToGlobal(QPoint(5, 130)));
    ASSERT_TRUE(pumpUntil([&] { return !rename.shown(); }));
    EXPECT_EQ(SessionNameStore::record("claude|/home/dev/shop", defaults)->name, "Checkout flow");
    EXPECT_TRUE(state.bookkeeping().panelPopoversOpen().empty());

    // The card going while the popover is open closes it, and says so.
    rename.open();
    ASSERT_TRUE(pumpUntil(
        [&] { return state.bookkeeping().panelPopoversOpen().contains(PanelPopover::rename("s1")); }));
    state.updateSessions([](SessionMap& cards) { cards.erase("s1"); });
    ASSERT_TRUE(pumpUntil([&] { return !rename.shown(); }));
    EXPECT_TRUE(state.bookkeeping().panelPopoversOpen().empty());
}

} // namespace
} // namespace vidav::testing
