// The prompt cards in a real window, fed by the real bridge through the real hook server; a person's click
// with xdotool answers the waiting bridge.
#include "HookServerHarness.h"
#include "ViewTestHost.h"

#include "Vidav/HookServer/AppStateHookServerHost.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Qt/Panel/QmlPromptCards.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <chrono>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

class PromptCardViewTest : public ::testing::Test {
protected:
    PromptCardViewTest() { server.start(); }
    ~PromptCardViewTest() override {
        // The view reads the model: it goes first.
        host.close();
        server.stop();
    }

    /// Lets Qt draw and read the X events and the main queue run, until `done` or a generous limit.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            host.app.queue.runPending();
            if (done())
                return true;
        }
        return false;
    }

    /// Every item drawn in the window, depth first (a repeater's items are not its QObject children).
    std::vector<QQuickItem*> drawnItems() const {
        std::vector<QQuickItem*> items;
        std::vector<QQuickItem*> pending{host.window()->contentItem()};
        while (!pending.empty()) {
            QQuickItem* next = pending.back();
            pending.pop_back();
            items.push_back(next);
            for (QQuickItem* child : next->childItems())
                pending.push_back(child);
        }
        return items;
    }
    QQuickItem* item(const QString& name) const {
        for (QQuickItem* candidate : drawnItems())
            if (candidate->objectName() == name)
                return candidate;
        return nullptr;
    }
    QString text(const QString& name) const {
        const QQuickItem* found = item(name);
        return found == nullptr ? QString() : found->property("text").toString();
    }
    /// The shown button labelled `label`.
    QQuickItem* button(const QString& label) const {
        for (QQuickItem* candidate : drawnItems())
            if (candidate->property("label").toString() == label && candidate->isVisible() &&
                candidate->width() > 0)
                return candidate;
        return nullptr;
    }
    /// Clicks the middle of the item as a person would.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF middle = target->mapToScene({target->width() / 2, target->height() / 2});
        const QPoint screen = host.window()->mapToGlobal(middle.toPoint());
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(screen.x()),
                                                QString::number(screen.y()), "click", "1"}),
                  0);
    }
    QQuickWindow* showCards() {
        return host.show(R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    required property QtObject cards
    width: 400; height: 280
    color: VidavTheme.plateFill
    PromptCardView { objectName: "cardView"; width: parent.width; cards: root.cards }
}
)",
                         {{"cards", QVariant::fromValue(static_cast<QObject*>(&cards))}}, {400, 280});
    }

    ViewTestHost host;
    AppState& state = *host.app.state;
    AppStateHookServerHost serverHost{state};
    IoThread io;
    HookServer server{serverHost,
                      host.app.queue,
                      io,
                      host.app.clock.clock(),
                      host.app.settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}}};
    QmlPromptCards cards{state};
};

TEST_F(PromptCardViewTest, AllowClickedOnTheApprovalCardMakesTheRealBridgePrintAllow) {
    ASSERT_NE(showCards(), nullptr);
    BridgeChild bridge(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/home/dev/project",)"
        R"("tool_name":"Bash","tool_input":{"command":"rm -rf build && make -j8 all"}})");
    ASSERT_TRUE(
        pumpUntil([&] { return item("approvalAllow") != nullptr && item("approvalAllow")->width() > 0; }));
    EXPECT_EQ(text("approvalTool"), "Bash");
    EXPECT_EQ(text("approvalInput"), "rm -rf build && make -j8 all");
    EXPECT_EQ(text("approvalQueueLabel"), "Approval 1/1: project");
    EXPECT_TRUE(item("approvalAlways")->isVisible());
    EXPECT_FALSE(host.grab("PromptCardView-approval").isNull());
    // Laid out for the frame just drawn.
    EXPECT_GT(item("cardView")->implicitHeight(), 100);

    click(item("approvalAllow"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
    ASSERT_TRUE(pumpUntil([&] { return item("approvalBar") == nullptr; })) << "the answered card leaves";
    EXPECT_EQ(item("cardView")->implicitHeight(), 0);
}

TEST_F(PromptCardViewTest, AMultiQuestionAskIsAnsweredByClickingAnOptionOnEachPage) {
    ASSERT_NE(showCards(), nullptr);
    BridgeChild bridge(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/home/dev/project",)"
        R"("tool_name":"AskUserQuestion","tool_input":{"questions":[)"
        R"({"question":"Which colour should the build badge use?","header":"Colour","multiSelect":false,)"
        R"("options":[{"label":"Red","description":"Warm"},{"label":"Blue","description":"Cool"}]},)"
        R"({"question":"Which size?","header":"Size","multiSelect":false,)"
        R"("options":[{"label":"Small"},{"label":"Large"}]}]}})");
    ASSERT_TRUE(pumpUntil([&] { return button("Blue") != nullptr; }));
    EXPECT_EQ(text("questionText"), "Which colour should the build badge use?");
    EXPECT_EQ(text("questionHeader"), "Colour");
    EXPECT_EQ(text("questionQueueLabel"), "Question 1/1: project");
    EXPECT_FALSE(host.grab("PromptCardView-question").isNull());

    click(button("Blue"));
    ASSERT_TRUE(pumpUntil([&] { return button("Large") != nullptr; }));
    EXPECT_EQ(text("questionText"), "Which size?");
    EXPECT_FALSE(bridge.exited()) << "the ask is sent once every question is answered";
    click(button("Large"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    EXPECT_NE(bridge.standardOutput().find("Blue"), std::string::npos) << bridge.standardOutput();
    EXPECT_NE(bridge.standardOutput().find("Large"), std::string::npos) << bridge.standardOutput();
}

TEST_F(PromptCardViewTest, AQuestionThatCannotBeAnsweredHereShowsItsAnsweringOff) {
    ASSERT_NE(showCards(), nullptr);
    host.app.addCard("s1");
    state.questionQueue().emplace_back(
        parseHookEvent({{"hook_event_name", "Notification"}, {"session_id", "s1"}}),
        QuestionPayload{.question = "Proceed with the migration?",
                        .options = std::vector<std::string>{"Yes", "No"}},
        QuestionResolution::codexCLI(), "codex:1", false);
    state.setSurface(ZidizeSurface::questionCard("s1"));
    ASSERT_TRUE(pumpUntil([&] { return button("Yes") != nullptr; }));
    EXPECT_FALSE(button("Yes")->isEnabled());
    EXPECT_FALSE(item("questionField")->isEnabled());
    EXPECT_TRUE(item("questionSkip")->isEnabled());
    EXPECT_FALSE(host.grab("PromptCardView-question-answering-off").isNull());
}

} // namespace
} // namespace vidav::testing
