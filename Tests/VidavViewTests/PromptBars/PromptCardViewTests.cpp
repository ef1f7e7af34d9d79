// The prompt cards in a real window, fed by the real bridge through the real hook server; a person's click
// with xdotool answers the waiting bridge.
#include "HookServerHarness.h"
#include "ScriptedJumpPresenter.h"
#include "TestSupport.h"
#include "ViewTestHost.h"

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Jump/QmlJumpFailureBanner.h"
#include "Vidav/Qt/PromptBars/QmlPromptCards.h"
#include "Vidav/Shell/AppStateHookServerHost.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        return host.pumpUntil(done, limit);
    }
    std::vector<QQuickItem*> drawnItems() const { return host.drawnItems(); }
    QQuickItem* item(const QString& name) const { return host.drawnItem(name); }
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
    void click(QQuickItem* target) { host.click(target); }
    QQuickWindow* showCards(QSize size = {400, 280}) {
        return host.show(R"(
import QtQuick
import QtQuick.Window
import Vidav
Rectangle {
    id: root
    required property QtObject cards
    width: Window.width; height: Window.height
    color: VidavTheme.plateFill
    PromptCardView { objectName: "cardView"; width: parent.width; cards: root.cards }
}
)",
                         {{"cards", QVariant::fromValue(static_cast<QObject*>(&cards))}}, size);
    }
    /// Types `text` with the keyboard, as a person would, into whatever has the focus.
    void type(const QString& text) {
        ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "20", text}), 0);
    }

    ViewTestHost host;
    AppState& state = *host.app.state;
    AppStateHookServer hooks{state, host.app.queue, host.app.clock.clock(), host.app.settings};
    HookServer& server = hooks.server;
    QmlPromptCards cards{state.panel(), state.panel(), state.panel(), state.panel()};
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

/// The plates with everything the application gives them: the settings (for the shortcut hints) and the
/// queue.
class PromptPlateViewTest : public PromptCardViewTest {
protected:
    // The view reads these plates: it goes before them.
    ~PromptPlateViewTest() override { host.close(); }

    QmlPromptCards plates{state.panel(), state.panel(), state.panel(), state.panel(),
                          QmlPromptCards::Setup{.queue = &host.app.queue,
                                                .settings = &host.app.settings,
                                                .now = [this] { return host.app.queue.now(); }}};
    /// Shows `shown`, or these plates.
    QQuickWindow* showPlates(QSize size, QObject* shown = nullptr) {
        return host.show(
            R"(
import QtQuick
import QtQuick.Window
import Vidav
Rectangle {
    id: root
    required property QtObject cards
    width: Window.width; height: Window.height
    color: "#101014"
    PromptCardView { objectName: "cardView"; width: parent.width; cards: root.cards }
}
)",
            {{"cards", QVariant::fromValue(shown != nullptr ? shown : static_cast<QObject*>(&plates))}},
            size);
    }
    /// Draws one frame, which lays out what the last change moved: a click then lands where the item shows.
    void settle() { (void)host.window()->grabWindow(); }
    /// The page's rows are laid out one under the other (a new page's rows start stacked at the top).
    bool rowsLaidOut(const std::vector<QString>& labels) const {
        double last = -1;
        for (const QString& label : labels) {
            const QQuickItem* row = button(label);
            if (row == nullptr || row->y() <= last)
                return false;
            last = row->y();
        }
        return true;
    }
    /// The answer keys whose frame reaches past the permission plate's edge, by label; empty when all fit.
    std::vector<std::string> keysOutsideThePlate() const {
        const QQuickItem* plate = item("approvalPlate");
        if (plate == nullptr)
            return {"no plate"};
        const QRectF plateFrame = plate->mapRectToScene(plate->boundingRect());
        std::vector<std::string> outside;
        for (const char* name : {"approvalDeny", "approvalDismiss", "approvalAllow", "approvalAlways"}) {
            const QQuickItem* key = item(name);
            if (key != nullptr && key->isVisible() &&
                !plateFrame.contains(key->mapRectToScene(key->boundingRect())))
                outside.push_back(key->property("label").toString().toStdString());
        }
        return outside;
    }
    /// The visible texts of the plate whose drawn extent (their box, or their text where it is wider or
    /// taller) reaches past the plate's edge, by object name; empty when all stay inside.
    std::vector<std::string> textsOutsideThePlate() const {
        const QQuickItem* plate = item("approvalPlate");
        if (plate == nullptr)
            return {"no plate"};
        const QRectF plateFrame = plate->mapRectToScene(plate->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        std::vector<std::string> outside;
        for (QQuickItem* candidate : drawnItems()) {
            if (!candidate->isVisible() || !candidate->property("contentWidth").isValid() ||
                !candidate->property("elide").isValid() || candidate->property("text").toString().isEmpty() ||
                !plate->isAncestorOf(candidate))
                continue;
            const QRectF drawn(0, 0,
                               std::max(candidate->width(), candidate->property("contentWidth").toReal()),
                               std::max(candidate->height(), candidate->property("contentHeight").toReal()));
            if (!plateFrame.contains(candidate->mapRectToScene(drawn)))
                outside.push_back(candidate->objectName().toStdString() + ": " +
                                  candidate->property("text").toString().toStdString());
        }
        return outside;
    }
    std::vector<QString> texts(const QString& prefix) const {
        std::vector<QString> found;
        for (QQuickItem* candidate : drawnItems())
            if (candidate->objectName().startsWith(prefix) && candidate->isVisible())
                found.push_back(candidate->property("text").toString());
        return found;
    }
    std::string threeQuestions(bool secondIsMulti) const {
        return std::string(
                   R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/home/dev/project",)"
                   R"("tool_name":"AskUserQuestion","tool_input":{"questions":[)"
                   R"({"question":"Which branch?","header":"Branch","multiSelect":false,)"
                   R"("options":[{"label":"main","description":"The release line"},{"label":"next"}]},)"
                   R"({"question":"Which checks?","header":"Checks","multiSelect":)") +
               (secondIsMulti ? "true" : "false") +
               R"(,"options":[{"label":"lint"},{"label":"unit"},{"label":"e2e"}]},)"
               R"({"question":"Release note?","header":"Note","multiSelect":false}]}})";
    }
};

TEST_F(PromptPlateViewTest, ThePermissionPlateShowsTheBashCallAndItsKeysAndAllowOnceAnswers) {
    ASSERT_NE(showPlates({460, 260}), nullptr);
    JSONValue payload =
        parseJSON(readFile(sharedFixture("claude-code/bash-turn/03-PreToolUse.json"))).value();
    payload["hook_event_name"] = "PermissionRequest";
    BridgeChild bridge({"--source", "claude"}, compactJSON(payload));
    ASSERT_TRUE(pumpUntil([&] { return button("ALLOW ONCE") != nullptr; }));
    EXPECT_EQ(text("approvalTool"), "Bash");
    EXPECT_EQ(text("approvalHeadline"), "Say hello");
    EXPECT_EQ(text("approvalInput"), "echo hello-from-mock");
    EXPECT_EQ(texts("approvalDetail_description"), std::vector<QString>{}) << "the headline already says it";
    ASSERT_NE(button("DENY"), nullptr);
    ASSERT_NE(button("DISMISS"), nullptr);
    ASSERT_NE(button("ALWAYS"), nullptr);
    EXPECT_EQ(button("ALLOW ONCE")->property("hint").toString(), "Ctrl+Alt+Y");
    EXPECT_EQ(button("DISMISS")->property("hint").toString(), "");
    EXPECT_EQ(button("ALWAYS")->property("hint").toString(), "") << "approve-always is off by default";
    EXPECT_EQ(text("approvalAge"), "<1m");
    EXPECT_FALSE(host.grab("PromptPlate-permission").isNull());

    // A failed always-allow write: the note shows under the keys, and ALLOW ONCE still answers.
    EXPECT_FALSE(item("approvalPersistenceNote")->isVisible());
    state.permissionQueue().front().setPersistenceFailed(true);
    plates.refresh();
    ASSERT_TRUE(pumpUntil([&] { return item("approvalPersistenceNote")->isVisible(); }));
    EXPECT_EQ(text("approvalPersistenceNote"), "Couldn't save the permission. You can allow once.");
    EXPECT_FALSE(host.grab("PromptPlate-permission-note").isNull());

    click(button("ALLOW ONCE"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
}

// A Write of a deeply nested file by a session whose folder has a very long name: the path keeps its end in
// view behind an ellipsis, the caption and the headline end with one, and no text runs past the plate.
TEST_F(PromptPlateViewTest, AVeryLongPathAndTitleEndWithAnEllipsisInsideThePlate) {
    ASSERT_NE(showPlates({460, 300}), nullptr);
    const std::string folder = "a-project-folder-whose-name-goes-on-and-on-well-past-the-width-of-any-plate";
    std::string path = "/home/dev/" + folder;
    for (int depth = 0; depth < 8; ++depth)
        path += "/folder/structure-level-" + std::to_string(depth);
    path += "/a-source-file-with-a-name-longer-than-the-headline-has-room-for-on-one-line.cpp";
    const JSONValue payload{{"hook_event_name", "PermissionRequest"},
                            {"session_id", "s1"},
                            {"cwd", "/home/dev/" + folder},
                            {"tool_name", "Write"},
                            {"tool_input", {{"file_path", path}, {"content", "int main() { return 0; }\n"}}}};
    BridgeChild bridge({"--source", "claude"}, compactJSON(payload));
    ASSERT_TRUE(pumpUntil([&] { return button("ALLOW ONCE") != nullptr; }));
    settle();
    EXPECT_EQ(text("approvalDetail_path"), QString::fromStdString(path)) << "the model keeps the whole path";
    EXPECT_NE(text("approvalCaption").indexOf("A-PROJECT-FOLDER"), -1)
        << text("approvalCaption").toStdString();

    struct Cut {
        const char* name;
        Qt::TextElideMode elide;
    };
    for (const Cut cut : {Cut{"approvalDetail_path", Qt::ElideLeft}, Cut{"approvalCaption", Qt::ElideRight},
                          Cut{"approvalHeadline", Qt::ElideMiddle}}) {
        SCOPED_TRACE(cut.name);
        const QQuickItem* shown = item(cut.name);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->property("truncated").toBool()) << "too long to be shown whole";
        EXPECT_EQ(shown->property("elide").toInt(), int(cut.elide));
        EXPECT_LE(shown->property("contentWidth").toReal(), shown->width() + 0.5);
    }
    EXPECT_EQ(textsOutsideThePlate(), std::vector<std::string>{});
    EXPECT_EQ(keysOutsideThePlate(), std::vector<std::string>{});
    const QImage shot = host.grab("PromptPlate-long-path-and-title");
    EXPECT_TRUE(beginsWithEllipsis(shot, *item("approvalDetail_path")));
    click(button("DENY"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
}

// A session whose title holds line breaks (a prompt's first lines): its caption is one line that ends in an
// ellipsis inside the plate, never several lines cut off mid-letter at the panel's edge.
TEST_F(PromptPlateViewTest, ATitleOfSeveralLinesIsCaptionedOnOneLineEndingInAnEllipsis) {
    ASSERT_NE(showPlates({460, 300}), nullptr);
    const std::string title = "Please run outside the sandbox, run: touch /tmp/vidav-sandbox-probe and then\n"
                              "tell me whether the file is there\r\nand who owns it";
    const JSONValue payload{{"hook_event_name", "PermissionRequest"},
                            {"session_id", "s1"},
                            {"cwd", "/home/dev/project"},
                            {"session_title", title},
                            {"tool_name", "Bash"},
                            {"tool_input", {{"command", "touch /tmp/vidav-sandbox-probe"}}}};
    BridgeChild bridge({"--source", "claude"}, compactJSON(payload));
    ASSERT_TRUE(pumpUntil([&] { return button("ALLOW ONCE") != nullptr; }));
    settle();
    const QQuickItem* caption = item("approvalCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(text("approvalCaption").startsWith("PLEASE RUN OUTSIDE THE SANDBOX, RUN: TOUCH /TMP/"))
        << text("approvalCaption").toStdString();
    EXPECT_EQ(text("approvalCaption").indexOf('\n'), -1);
    EXPECT_EQ(caption->property("lineCount").toInt(), 1);
    EXPECT_TRUE(caption->property("truncated").toBool()) << "too long for the plate: cut with an ellipsis";
    EXPECT_LE(caption->property("contentWidth").toReal(), caption->width() + 0.5);
    EXPECT_EQ(textsOutsideThePlate(), std::vector<std::string>{});
    host.grab("PromptPlate-title-of-several-lines");
    click(button("DENY"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
}

TEST_F(PromptPlateViewTest, ALanguageSwitchRedrawsThePlatesKeysAndQueueLabel) {
    L10n::shared().setLanguage("en");
    struct RestoreLanguage {
        ~RestoreLanguage() { L10n::shared().setLanguage("system"); }
    } restore;
    ASSERT_NE(showPlates({460, 260}), nullptr);
    JSONValue payload =
        parseJSON(readFile(sharedFixture("claude-code/bash-turn/03-PreToolUse.json"))).value();
    payload["hook_event_name"] = "PermissionRequest";
    BridgeChild bridge({"--source", "claude"}, compactJSON(payload));
    const auto showsText = [&](const QString& wanted) {
        return std::ranges::any_of(drawnItems(), [&](QQuickItem* candidate) {
            return candidate->isVisible() && candidate->property("text").toString() == wanted;
        });
    };
    ASSERT_TRUE(pumpUntil([&] { return button("ALLOW ONCE") != nullptr; }));
    EXPECT_TRUE(showsText("NEEDS YOU"));
    EXPECT_EQ(text("approvalQueueLabel"), "Approval 1/1: project");

    // The title and the keys' labels are looked up in QML, the queue label in the adapter: all follow the
    // switch.
    L10n::shared().setLanguage("de");
    ASSERT_TRUE(pumpUntil([&] { return showsText("BRAUCHT DICH"); }));
    ASSERT_TRUE(pumpUntil([&] { return button("EINMAL ERLAUBEN") != nullptr; }));
    EXPECT_NE(button("ABLEHNEN"), nullptr);
    EXPECT_NE(button("AUSBLENDEN"), nullptr);
    EXPECT_NE(button("IMMER"), nullptr);
    EXPECT_EQ(button("ALLOW ONCE"), nullptr);
    EXPECT_EQ(text("approvalQueueLabel"), "Freigabe 1/1: project");
    settle();
    EXPECT_EQ(keysOutsideThePlate(), std::vector<std::string>{});
    EXPECT_FALSE(host.grab("PromptPlate-permission-de").isNull());
}

TEST_F(PromptPlateViewTest, AThreePageAskIsAnsweredByClicksAndTypingInPageOrder) {
    ASSERT_NE(showPlates({460, 330}), nullptr);
    BridgeChild bridge({"--source", "claude"}, threeQuestions(false));
    ASSERT_TRUE(pumpUntil([&] { return rowsLaidOut({"main", "next"}); }));
    EXPECT_EQ(text("questionText"), "Which branch?");
    EXPECT_EQ(texts("questionPageCounter"), std::vector<QString>{"1/3"});
    EXPECT_FALSE(host.grab("PromptPlate-question-page").isNull());
    click(button("next"));
    ASSERT_TRUE(pumpUntil([&] { return text("questionText") == "Which checks?"; }));
    ASSERT_TRUE(pumpUntil([&] { return rowsLaidOut({"lint", "unit", "e2e"}); }));
    click(button("unit"));
    ASSERT_TRUE(pumpUntil([&] { return text("questionText") == "Release note?"; }));
    ASSERT_TRUE(
        pumpUntil([&] { return item("questionField") != nullptr && item("questionField")->isVisible(); }));
    settle();
    click(item("questionField"));
    ASSERT_TRUE(pumpUntil([&] { return item("questionField")->hasActiveFocus(); }));
    type("  Ship it: twice!  ");
    ASSERT_TRUE(pumpUntil(
        [&] { return item("questionField")->property("text").toString() == "  Ship it: twice!  "; }));
    EXPECT_FALSE(bridge.exited());
    click(button("SUBMIT"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    const std::string out = bridge.standardOutput();
    // Each answer goes back under its own question: paired by page, none shifted.
    EXPECT_NE(out.find(R"("Which branch?":"next")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Which checks?":"unit")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Release note?":"  Ship it: twice!  ")"), std::string::npos)
        << "the typed text exactly, spaces kept: " << out;
}

TEST_F(PromptPlateViewTest, AMultiSelectPageWithOtherOpenJoinsItsAnswers) {
    ASSERT_NE(showPlates({460, 360}), nullptr);
    BridgeChild bridge({"--source", "claude"}, threeQuestions(true));
    ASSERT_TRUE(pumpUntil([&] { return rowsLaidOut({"main", "next"}); }));
    click(button("main"));
    ASSERT_TRUE(pumpUntil([&] { return rowsLaidOut({"lint", "unit", "e2e", "Other"}); }));
    // Each tick redraws the rows: the next click waits for them.
    const auto tickedAndLaidOut = [&](const QString& label) {
        return rowsLaidOut({"lint", "unit", "e2e", "Other"}) &&
               button(label)->property("modelData").toMap().value("isOn").toBool();
    };
    click(button("e2e"));
    ASSERT_TRUE(pumpUntil([&] { return tickedAndLaidOut("e2e"); }));
    click(button("lint"));
    ASSERT_TRUE(pumpUntil([&] { return tickedAndLaidOut("lint"); }));
    click(button("Other"));
    ASSERT_TRUE(pumpUntil([&] {
        return item("questionOtherField") != nullptr && item("questionOtherField")->hasActiveFocus();
    }));
    type("fuzz");
    ASSERT_TRUE(pumpUntil([&] { return item("questionOtherField")->property("text").toString() == "fuzz"; }));
    EXPECT_FALSE(host.grab("PromptPlate-multi-select-other").isNull());
    click(button("CONFIRM"));
    ASSERT_TRUE(pumpUntil([&] { return text("questionText") == "Release note?"; }));
    ASSERT_TRUE(
        pumpUntil([&] { return item("questionField") != nullptr && item("questionField")->isVisible(); }));
    settle();
    click(item("questionField"));
    ASSERT_TRUE(pumpUntil([&] { return item("questionField")->hasActiveFocus(); }));
    type("ok");
    ASSERT_TRUE(pumpUntil([&] { return item("questionField")->property("text").toString() == "ok"; }));
    click(button("SUBMIT"));
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find("lint, e2e, fuzz"), std::string::npos) << bridge.standardOutput();
}

/// The plates of a desktop whose jumps are scripted, for the banner of a failed one.
class PromptPlateJumpViewTest : public PromptPlateViewTest {
protected:
    ~PromptPlateJumpViewTest() override {
        host.close();
        L10n::shared().setLanguage("system");
    }

    /// The plates shown in English with a real bridge's permission ask on them; `id` is its session's.
    void showAsk(std::optional<BridgeChild>& bridge, std::string& id) {
        L10n::shared().setLanguage("en");
        ASSERT_NE(showPlates({460, 320}, &jumpingPlates), nullptr);
        JSONValue payload =
            parseJSON(readFile(sharedFixture("claude-code/bash-turn/03-PreToolUse.json"))).value();
        payload["hook_event_name"] = "PermissionRequest";
        bridge.emplace(std::vector<std::string>{"--source", "claude"}, compactJSON(payload));
        ASSERT_TRUE(pumpUntil([&] { return button("ALLOW ONCE") != nullptr; }));
        id = payload["session_id"].get<std::string>();
    }

    ScriptedJumpPresenter jumps;
    QmlPromptCards jumpingPlates{
        state.panel(), state.panel(), state.panel(), state.panel(),
        QmlPromptCards::Setup{.jumps = &jumps,
                              .queue = &host.app.queue,
                              .settings = &host.app.settings,
                              .runProbe =
                                  [this](std::function<bool()> probe, std::function<void(bool)> done) {
                                      const bool answer = probe();
                                      host.app.queue.post([done, answer] { done(answer); });
                                  },
                              .now = [this] { return host.app.queue.now(); }}};
};

TEST_F(PromptPlateJumpViewTest, TheAskingSessionsFailedJumpShowsOnThePlateAndItsCrossAloneActs) {
    std::optional<BridgeChild> bridge;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(showAsk(bridge, id));
    EXPECT_EQ(item("jumpFailureBanner")->height(), 0) << "a banner before any jump failed";

    // The plate's click jumps; the failure it brings shows above the headline.
    jumps.queueOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%7")));
    click(item("approvalTool"));
    ASSERT_TRUE(pumpUntil([&] { return jumps.jumpedSessionIds().size() == 1; }));
    state.bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%7")), id, false);
    QQuickItem* banner = item("jumpFailureBanner");
    ASSERT_TRUE(pumpUntil([&] { return banner->isVisible() && banner->opacity() == 1; }));
    EXPECT_LT(banner->mapToScene({0, banner->height()}).y(), item("approvalTool")->mapToScene({0, 0}).y());
    EXPECT_GE(item("bannerMessage")->property("lineCount").toInt(), 2);
    EXPECT_NE(text("bannerMessage").indexOf("%7"), -1) << text("bannerMessage").toStdString();
    EXPECT_EQ(item("bannerMark")->mapToScene({0, 0}).y(), item("bannerMessage")->mapToScene({0, 0}).y());
    EXPECT_FALSE(item("bannerSettings")->isVisible());
    EXPECT_EQ(keysOutsideThePlate(), std::vector<std::string>{});
    EXPECT_FALSE(host.grab("PromptPlate-jump-failure").isNull());

    // A click on the sentence reaches neither the plate's jump nor an answer key.
    click(item("bannerMessage"));
    host.pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(jumps.jumpedSessionIds().size(), 1U) << "a click on the banner's sentence jumped";
    EXPECT_FALSE(bridge->exited());

    L10n::shared().setLanguage("de");
    ASSERT_TRUE(pumpUntil([&] { return button("EINMAL ERLAUBEN") != nullptr; }));
    ASSERT_TRUE(
        pumpUntil([&] { return item("bannerDismiss")->property("label").toString() == "Schließen"; }));
    EXPECT_NE(text("bannerMessage").indexOf("%7"), -1);
    // The longer German labels take a second line of keys rather than running past the plate.
    settle();
    EXPECT_EQ(keysOutsideThePlate(), std::vector<std::string>{});
    EXPECT_FALSE(host.grab("PromptPlate-jump-failure-de").isNull());

    // The cross fades the banner out with its sentence still on it, then gives its height back.
    click(item("bannerDismiss"));
    ASSERT_TRUE(pumpUntil([&] { return !state.jumpFailures().contains(id); }));
    bool fadedWithItsSentence = false;
    EXPECT_TRUE(pumpUntil([&] {
        const QQuickItem* fading = item("jumpFailureBanner");
        if (fading->isVisible() && fading->opacity() > 0 && fading->opacity() < 1 &&
            text("bannerMessage").indexOf("%7") != -1)
            fadedWithItsSentence = true;
        return !fading->isVisible();
    }));
    EXPECT_TRUE(fadedWithItsSentence) << "the banner went without fading out";
    EXPECT_EQ(item("jumpFailureBanner")->height(), 0);
    EXPECT_EQ(jumps.jumpedSessionIds().size(), 1U);
    EXPECT_FALSE(bridge->exited()) << "the cross answered the ask";
}

// The banner of a jump to a thread of Codex's daemon whose terminal nothing tells; any asking card shows it
// the same, so the plate's usual ask stands in.
TEST_F(PromptPlateJumpViewTest, AFailedJumpToACodexDaemonThreadSaysItsTerminalIsNotKnown) {
    std::optional<BridgeChild> bridge;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(showAsk(bridge, id));

    state.bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::terminalNotKnown()), id, false);
    QQuickItem* banner = item("jumpFailureBanner");
    ASSERT_TRUE(pumpUntil([&] { return banner->isVisible() && banner->opacity() == 1; }));
    const std::string shown = text("bannerMessage").toStdString();
    EXPECT_NE(shown.find("is not known"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pane was closed"), std::string::npos) << shown;
    EXPECT_FALSE(item("bannerSettings")->isVisible());
    EXPECT_EQ(keysOutsideThePlate(), std::vector<std::string>{});
    EXPECT_FALSE(host.grab("PromptPlate-jump-terminal-not-known").isNull());

    click(item("bannerDismiss"));
    ASSERT_TRUE(pumpUntil([&] { return !state.jumpFailures().contains(id); }));
    EXPECT_FALSE(bridge->exited()) << "the cross answered the ask";
}

} // namespace
} // namespace vidav::testing
