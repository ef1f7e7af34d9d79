// Session cards in a real window on Xvfb over a real AppState: Claude Code's own bash turn through the real
// status driver (working, then done), an ask held by the state's permission door, a card stalled at its limit
// with its account tag, one with subagents and background tasks, and a Virare card. Texts and row order are
// read from the live tree by objectName, hover comes from the real pointer (xdotool), and a PNG of each card
// goes to the screenshots folder.
#include "HookServerHarness.h"
#include "ViewTestHost.h"

#include "CardViewSupport.h"

#include "ScriptedJumpPresenter.h"
#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Card/ResolutionCenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/PromptBars/PlateJump.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/CardControls/QmlContextMenuSource.h"
#include "Vidav/Qt/CardControls/QmlSessionCardActions.h"
#include "Vidav/Qt/Panel/CliIcons.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/SessionList/LimitSpotlight.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include "QtWarningLog.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QProcess>
#include <QQmlError>
#include <QQmlListReference>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

const std::string bashTurnId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

class SessionCardView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        host.engine.addImageProvider("cli-icon", new CliIconProvider);
        makeViewTestWells(host, center, wells);
    }
    void TearDown() override {
        host.close();
        cards.clear();
        wells.reset();
        center.reset();
        L10n::shared().setLanguage("system");
    }

    /// Sends one of the real turn's payloads, changed by `adjust`, through the real state.
    void send(const std::string& name) { sendBashTurnPayload(host, name); }
    void sendAs(const std::string& id, const std::string& name) {
        sendBashTurnPayload(host, name, [&](JSONValue& payload) { payload["session_id"] = id; });
    }
    /// Claude Code's own turn: its card mid-tool, and a second card through the whole turn.
    void workingAndDone(const std::string& doneId) {
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
            send(name);
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            sendAs(doneId, name);
    }
    /// A card of its own that asks to run a command, held by the state's permission door.
    void holdAsk(const std::string& id, HeldConnection& held) {
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
            sendAs(id, name);
        host.app.state->handlePermissionRequest(
            parseHookEvent({{"hook_event_name", "PermissionRequest"},
                            {"session_id", id},
                            {"tool_name", "Bash"},
                            {"tool_use_id", "use-" + id},
                            {"tool_input", JSONValue{{"command", "rm -rf build"}}}}),
            "prompt-" + id, held.channel());
        host.app.queue.runPending();
    }
    /// A Virare presence card.
    void addVirareCard(const std::string& id) {
        host.app.addCard(id, AgentActivity::idle);
        change(id, [&](SessionSnapshot& card) {
            card.source = "virare";
            card.virareTitle = "Studio";
            card.startTime = host.app.clock.now() - 2h;
        });
    }
    SessionSnapshot& change(const std::string& id, const std::function<void(SessionSnapshot&)>& adjust) {
        host.app.state->updateSessions([&](SessionMap& sessions) { adjust(sessions.at(id)); });
        host.app.queue.runPending();
        return host.app.state->sessions().at(id);
    }

    /// Makes the cards' models in this order and presents each as the panel's view model does.
    void present(const std::vector<std::string>& ids) {
        for (const auto& id : ids)
            cards.push_back(std::make_unique<QmlSessionCard>(
                QmlSessionCard::Services{host.app.state->panel(), host.app.state->panel(),
                                         host.app.state->panel(), host.app.state->panel(),
                                         host.app.state->panel(), host.app.settings, L10n::shared(), *center,
                                         CreatureCast::shared(), host.app.clock.clock()},
                id));
        represent();
    }
    /// The bash turn's card, whose clicks jump through `jumps` and check the jump on the host's queue.
    void addJumpingCard(JumpPresenter& jumps, std::function<bool()> reduceMotion = {}) {
        cards.push_back(std::make_unique<QmlSessionCard>(
            QmlSessionCard::Services{host.app.state->panel(), host.app.state->panel(),
                                     host.app.state->panel(), host.app.state->panel(),
                                     host.app.state->panel(), host.app.settings, L10n::shared(), *center,
                                     CreatureCast::shared(), host.app.clock.clock(), &host.app.queue, &jumps,
                                     [this](std::function<bool()> probe, std::function<void(bool)> done) {
                                         const bool answer = probe();
                                         host.app.queue.post([done, answer] { done(answer); });
                                     },
                                     std::move(reduceMotion)},
            bashTurnId));
    }
    void represent(const std::string& openWell = {}) { presentCards(host, cards, openWell); }
    void showCards() { ASSERT_TRUE(showCardGallery(host, *wells, cards)); }
    void frames() { drawFrames(host); }
    /// The items under `item` in the live tree (delegates hang there, not among the object children).
    static void cardTreeWalk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
        for (QQuickItem* child : item->childItems()) {
            visit(child);
            cardTreeWalk(child, visit);
        }
    }
    static std::vector<QQuickItem*> namedUnder(QQuickItem* item, const QString& name) {
        std::vector<QQuickItem*> found;
        if (item)
            cardTreeWalk(item, [&](QQuickItem* each) {
                if (each->objectName() == name)
                    found.push_back(each);
            });
        return found;
    }
    /// The card item of a session.
    QQuickItem* cardItem(const std::string& id) const {
        for (auto* item : namedUnder(host.window()->contentItem(), "sessionCard"))
            if (item->property("sessionId").toString().toStdString() == id)
                return item;
        ADD_FAILURE() << "no card " << id;
        return nullptr;
    }
    static QQuickItem* inCard(QQuickItem* card, const char* name) {
        const auto found = namedUnder(card, QString::fromLatin1(name));
        EXPECT_FALSE(found.empty()) << name;
        return found.empty() ? nullptr : found.front();
    }
    static std::string textOf(QQuickItem* card, const char* name) {
        QQuickItem* item = inCard(card, name);
        return item && item->isVisible() ? item->property("text").toString().toStdString() : std::string();
    }
    /// The visible texts of the meta run's tags, left to right.
    static std::vector<std::string> chipTexts(QQuickItem* card) {
        std::vector<std::pair<double, std::string>> found;
        for (auto* text : namedUnder(inCard(card, "metaRun"), "tagText"))
            if (text->isVisible() && !text->property("text").toString().isEmpty())
                found.emplace_back(text->mapToScene({0, 0}).x(),
                                   text->property("text").toString().toStdString());
        std::sort(found.begin(), found.end());
        std::vector<std::string> texts;
        for (const auto& [x, text] : found)
            texts.push_back(text);
        return texts;
    }
    /// The seats of the content column under the title row, in the column's order (an empty seat takes
    /// no room, so its place is its order among the column's items).
    static std::vector<std::string> rowOrder(QQuickItem* card) {
        std::vector<std::string> names;
        double lastBottom = 0;
        for (auto* child : inCard(card, "contentColumn")->childItems()) {
            if (!child->objectName().startsWith("seat_"))
                continue;
            names.push_back(child->objectName().mid(5).toStdString());
            // A seat with content stands below the one before it.
            if (child->height() > 0) {
                EXPECT_GE(child->y(), lastBottom) << names.back();
                lastBottom = child->y() + child->height();
            }
        }
        return names;
    }
    void pointerTo(QQuickItem* target, QPointF local) { host.pointerTo(target, local); }
    void keepCard(const QImage& image, QQuickItem* card, const std::string& name) {
        const qreal scale = image.devicePixelRatio();
        const QRectF area =
            card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).adjusted(-4, -4, 4, 4);
        const QImage crop = image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
        ASSERT_TRUE(crop.save(QString::fromStdString(
            (ViewTestHost::screenshotsFolder() / ("session-card-" + name + ".png")).string())));
    }

    ViewTestHost host;
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
    std::vector<std::unique_ptr<QmlSessionCard>> cards;
};

TEST_F(SessionCardView, AnAccountStandsBesideTheOpenWellAndUnderTheCreatureAtALimit) {
    // Two configuration folders whose accounts share the part before the "@"; each card's events name its
    // folder as the bridge does, and the probes read the real identity files.
    TemporaryDirectory stores("vidav-card-accounts");
    const std::string workId = "work-5e6e-4699-8379-1a415d402b69";
    const std::string homeId = "home-5e6e-4699-8379-1a415d402b69";
    for (const auto& [id, folder, email] :
         {std::tuple{workId, "work", "jo@acme.com"}, std::tuple{homeId, "home", "Jo@Example.org"}}) {
        const std::filesystem::path store = stores.path() / folder;
        std::filesystem::create_directories(store);
        writeFile(store / ".claude.json", std::string(R"({"oauthAccount":{"emailAddress":")") + email +
                                              R"(","accountUuid":"u-)" + folder + R"("}})");
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            sendBashTurnPayload(host, name, [&](JSONValue& payload) {
                payload["session_id"] = id;
                payload["_claude_config_dir"] = store.string();
            });
    }
    host.app.state->accountTags().waitForProbes();
    host.app.queue.runPending();
    change(homeId,
           [](SessionSnapshot& card) { card.limitStall = LimitStall{.sentence = "You've hit your limit"}; });

    present({workId, homeId});
    showCards();
    wells->toggle(QString::fromStdString(workId));
    host.app.clock.advance(400ms);
    host.app.queue.advance(400ms);
    represent(workId);
    frames();

    QQuickItem* work = cardItem(workId);
    QQuickItem* beside = inCard(work, "accountTagBesideWell");
    ASSERT_NE(beside, nullptr);
    EXPECT_TRUE(beside->isVisible());
    EXPECT_TRUE(host.waitFor([&] { return beside->opacity() == 1; }, 5000)) << "it fades in with the well";
    EXPECT_FALSE(inCard(work, "accountTagUnderCreature")->isVisible());
    std::vector<std::string> words;
    for (auto* text : namedUnder(beside, "accountLocal"))
        words.push_back(text->property("text").toString().toStdString());
    EXPECT_EQ(words, std::vector<std::string>{"jo"});
    EXPECT_EQ(beside->property("domain").toString(), "acme");

    QQuickItem* home = cardItem(homeId);
    EXPECT_EQ(textOf(home, "stateWord"), "AT LIMIT");
    EXPECT_TRUE(inCard(home, "accountTagUnderCreature")->isVisible());
    EXPECT_EQ(textOf(home, "accountLocal"), "jo");
    EXPECT_EQ(inCard(home, "accountTagUnderCreature")->property("domain").toString(), "example");
    EXPECT_FALSE(inCard(home, "accountTagBesideWell")->isVisible());

    const QImage image = host.grab("session-card-accounts");
    keepCard(image, work, "account-beside-well");
    keepCard(image, home, "account-under-creature");
}

TEST_F(SessionCardView, TheCardsOfABashTurnAnAskAStallStripsAndVirareDrawWhatTheyAre) {
    // Claude Code's own turn: one card mid-tool, a second one finished.
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    workingAndDone(doneId);

    // An ask held by the state's permission door.
    const std::string askId = "ask-5e6e-4699-8379-1a415d402b69";
    HeldConnection held;
    holdAsk(askId, held);

    // A stall at the usage limit, under an account.
    const std::string stallId = "stall-5e6e-4699-8379-1a415d402b69";
    for (const char* name :
         {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
        sendAs(stallId, name);
    change(stallId, [](SessionSnapshot& card) {
        card.limitStall = LimitStall{.sentence = "You've hit your limit"};
        card.accountLatest = SessionAccountObservation{.accountUuid = "a1",
                                                       .store = card.claudeStore.value_or(""),
                                                       .email = std::string("ada@example.com")};
        card.accountFirst = card.accountLatest;
    });

    // Subagents and background tasks while working.
    const std::string stripsId = "strips-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        sendAs(stripsId, name);
    change(stripsId, [&](SessionSnapshot& card) {
        for (int index = 0; index < 3; ++index) {
            SubagentState subagent("agent-" + std::to_string(index), "Explore", host.app.clock.clock());
            subagent.status = index == 0 ? AgentActivity::working : AgentActivity::idle;
            subagent.startTime = host.app.clock.now() - std::chrono::minutes(3 - index);
            card.subagents.emplace(subagent.agentId, subagent);
        }
        card.backgroundTasks.push_back(BackgroundTask{
            .toolUseId = "bg-1", .description = "npm test", .startedAt = host.app.clock.now()});
    });

    // A Virare presence card.
    const std::string virareId = "virare:studio";
    addVirareCard(virareId);
    host.app.clock.advance(5min);

    present({bashTurnId, doneId, askId, stallId, stripsId, virareId});
    showCards();

    // The working bash turn: its folder as title, WORKING, the model and clock chips, the tool under it.
    QQuickItem* working = cardItem(bashTurnId);
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(textOf(working, "cardTitle"), "project");
    EXPECT_EQ(textOf(working, "stateWord"), "WORKING");
    const auto workingChips = chipTexts(working);
    ASSERT_GE(workingChips.size(), 2U);
    EXPECT_EQ(workingChips.front(), "OPUS");
    EXPECT_EQ(workingChips.at(1), "5m");
    EXPECT_EQ(rowOrder(working), (std::vector<std::string>{"conversationLines"}));
    // The tool's description as the driver keeps it; the line shows its first line.
    EXPECT_TRUE(textOf(working, "activity").starts_with("Say hello")) << textOf(working, "activity");
    EXPECT_TRUE(inCard(working, "footControlRun")->isVisible());
    EXPECT_TRUE(inCard(working, "folderDoor")->isVisible());

    // Finished: the reply, no tool line, the word of a resting card.
    QQuickItem* done = cardItem(doneId);
    EXPECT_NE(textOf(done, "stateWord"), "WORKING");
    EXPECT_FALSE(textOf(done, "stateWord").empty());

    // The ask is a flat row: no face, the slug form, no word, the controls on the title row.
    QQuickItem* ask = cardItem(askId);
    EXPECT_FALSE(inCard(ask, "cardFace")->isVisible());
    EXPECT_TRUE(inCard(ask, "slug")->isVisible());
    EXPECT_FALSE(inCard(ask, "stateWord")->isVisible());
    EXPECT_TRUE(inCard(ask, "titleControlRun")->isVisible());
    EXPECT_FALSE(inCard(ask, "footControlRun")->isVisible());
    EXPECT_EQ(rowOrder(ask), (std::vector<std::string>{"permissionBlock", "askHeadline"}));

    // The stall: AT LIMIT, the account under the creature, the stall line's seat after the reply.
    QQuickItem* stall = cardItem(stallId);
    EXPECT_EQ(textOf(stall, "stateWord"), "AT LIMIT");
    EXPECT_TRUE(inCard(stall, "accountTagUnderCreature")->isVisible());
    EXPECT_EQ(textOf(stall, "accountLocal"), "ada");
    EXPECT_EQ(rowOrder(stall), (std::vector<std::string>{"conversationLines", "limitStallLine"}));

    // Strips: the dot strip under the creature and the counted label in the column.
    QQuickItem* strips = cardItem(stripsId);
    EXPECT_EQ(namedUnder(inCard(strips, "dotStrip"), "stripCell").size(), 4U);
    std::vector<std::string> label;
    for (auto* line : namedUnder(strips, "subrailLine"))
        label.push_back(line->property("text").toString().toStdString());
    EXPECT_EQ(label, (std::vector<std::string>{"3 SUBAGENTS \u00b7 2/3 COMPLETED", "1 BACKGROUND TASK"}));

    // Virare: the dusk scene, the presence tag, no conversation lines and no folder door.
    QQuickItem* virare = cardItem(virareId);
    EXPECT_TRUE(inCard(virare, "duskScene")->isVisible());
    EXPECT_EQ(chipTexts(virare).front(), "active");
    EXPECT_FALSE(inCard(virare, "folderDoor")->isVisible());
    EXPECT_EQ(inCard(virare, "mascot")->width(), 34);
    EXPECT_EQ(rowOrder(virare), (std::vector<std::string>{"virareFolderRow"}));

    const QImage image = host.grab("session-cards");
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{bashTurnId, "working"},
                                                                                   {doneId, "done"},
                                                                                   {askId, "ask-row"},
                                                                                   {stallId, "stall-account"},
                                                                                   {stripsId, "strips"},
                                                                                   {virareId, "virare"}})
        keepCard(image, cardItem(id), name);

    // The real pointer over the working card shows its archive control; away from it, the seat stays empty.
    auto* archive = inCard(working, "archiveButton");
    ASSERT_NE(archive, nullptr);
    pointerTo(host.window()->contentItem(), {280, 880});
    EXPECT_TRUE(host.waitFor([&] { return archive->property("form").toString() != "shown"; }));
    pointerTo(working, {working->width() / 2, 20});
    EXPECT_TRUE(QTest::qWaitFor([&] { return archive->property("form").toString() == "shown"; }, 5000));
    frames();
    keepCard(host.grab("session-cards-hover"), working, "working-hover");

    // Archiving from the control archives the card in the state.
    QMetaObject::invokeMethod(archive, "activated");
    EXPECT_TRUE(host.waitFor([&] { return host.app.state->sessions().at(bashTurnId).archived; }));
}

// A Stop that carries no reply leaves the reducer's placeholder as the agent's latest line; the card skips
// it, as the conversation well does, and shows the user's line. A Stop with its reply shows the reply.
// A working card's activity line morphs: a new tool description blurs the old one out and swaps in after it.
TEST_F(SessionCardView, ANewToolDescriptionMorphsIntoTheActivityLine) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    present({bashTurnId});
    showCards();
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    QQuickItem* activity = inCard(card, "activity");
    ASSERT_NE(activity, nullptr);
    const QString before = activity->property("displayed").toString();
    ASSERT_TRUE(before.startsWith("Say hello")) << before.toStdString();

    change(bashTurnId, [](SessionSnapshot& session) { session.toolDescription = "Run the whole suite"; });
    represent();
    ASSERT_TRUE(host.waitFor([&] { return activity->property("text").toString() == "Run the whole suite"; }));
    EXPECT_EQ(activity->property("displayed").toString(), before) << "the old description blurs out first";
    ASSERT_TRUE(host.pumpUntil([&] {
        return activity->property("displayed").toString() == "Run the whole suite" &&
               activity->property("shownBlur").toDouble() == 0;
    }));
    EXPECT_EQ(textOf(card, "activity"), "Run the whole suite");
}

TEST_F(SessionCardView, AStopWithoutAReplyShowsTheUsersLineRatherThanThePlaceholder) {
    const std::string repliedId = "replied-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"}) {
        send(name);
        sendAs(repliedId, name);
    }
    sendBashTurnPayload(host, "05-Stop", [](JSONValue& payload) { payload.erase("last_assistant_message"); });
    sendAs(repliedId, "05-Stop");
    const auto& messages = host.app.state->sessions().at(bashTurnId).recentMessages;
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "[\u56de\u590d\u5b8c\u6210]");
    ASSERT_FALSE(messages.back().isUser);

    present({bashTurnId, repliedId});
    showCards();
    const auto line = [&](const std::string& id) {
        QQuickItem* card = cardItem(id);
        QQuickItem* row = card ? inCard(card, "recentMessage") : nullptr;
        QQuickItem* text = row ? inCard(row, "chatRowText") : nullptr;
        return std::pair{text ? text->property("text").toString().toStdString() : std::string(),
                         row ? row->property("isUser").toBool() : false};
    };
    const auto [unreplied, unrepliedIsUser] = line(bashTurnId);
    EXPECT_NE(unreplied.find("say hello using bash"), std::string::npos) << unreplied;
    EXPECT_EQ(unreplied.find("\u56de\u590d"), std::string::npos) << unreplied;
    EXPECT_TRUE(unrepliedIsUser);
    const auto [replied, repliedIsUser] = line(repliedId);
    EXPECT_NE(replied.find("Done: the command ran."), std::string::npos) << replied;
    EXPECT_FALSE(repliedIsUser);

    const QImage image = host.grab("session-cards-stop-without-reply");
    keepCard(image, cardItem(bashTurnId), "stop-without-reply");
    keepCard(image, cardItem(repliedId), "stop-with-reply");
}

// The opaque square under each mascot, there so that a mascot's frame repaints nothing beneath it, covers
// the mascot's square and changes no pixel of the card: hidden, the cards draw exactly the same.
TEST_F(SessionCardView, TheSquareUnderTheMascotCoversItAndDrawsNothingOfItsOwn) {
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    workingAndDone(doneId);
    const std::string askId = "ask-5e6e-4699-8379-1a415d402b69";
    HeldConnection held;
    holdAsk(askId, held);
    const std::string virareId = "virare:studio";
    addVirareCard(virareId);
    present({bashTurnId, doneId, askId, virareId});
    showCards();

    std::vector<QQuickItem*> backings;
    for (const std::string& id : {bashTurnId, doneId, askId}) {
        QQuickItem* backing = inCard(cardItem(id), "mascotBacking");
        ASSERT_NE(backing, nullptr);
        EXPECT_TRUE(backing->isVisible()) << id;
        const QRectF square = backing->mapRectToScene(backing->boundingRect());
        QQuickItem* mascot = inCard(cardItem(id), "mascot");
        const QRectF mascotSquare = mascot->mapRectToScene(mascot->boundingRect());
        EXPECT_TRUE(square.contains(mascotSquare)) << id;
        // The renderer repaints the mascot's square rounded out to whole pixels and counts the backing as
        // covering its own rounded in: at a stage placed on half a pixel a strip would be left uncovered, and
        // every layer under it painted again at each frame.
        const auto roundedIn = [](const QRectF& rect) {
            return QRect(
                QPoint(static_cast<int>(std::ceil(rect.left())), static_cast<int>(std::ceil(rect.top()))),
                QPoint(static_cast<int>(std::floor(rect.right())) - 1,
                       static_cast<int>(std::floor(rect.bottom())) - 1));
        };
        for (const double half : {0.0, 0.5})
            EXPECT_TRUE(roundedIn(square.translated(0, half))
                            .contains(mascotSquare.translated(0, half).toAlignedRect()))
                << id << " with the stage moved by " << half;
        backings.push_back(backing);
    }
    // Over the dusk scene's gradient no single colour could stand in.
    EXPECT_FALSE(inCard(cardItem(virareId), "mascotBacking")->isVisible());

    const QImage shown = host.grab("session-cards-mascot-backing");
    for (QQuickItem* backing : backings)
        backing->setVisible(false);
    frames();
    const QImage hidden = host.grab("session-cards-mascot-backing-hidden");
    ASSERT_EQ(shown.size(), hidden.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != hidden.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// A session with a very long title and a very long last prompt: the title ends with an ellipsis on its one
// line, and no text of the card runs past the card's edge.
TEST_F(SessionCardView, AVeryLongTitleEndsWithAnEllipsisAndNoTextLeavesTheCard) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
        send(name);
    change(bashTurnId, [](SessionSnapshot& session) {
        session.sessionTitle = "Refactor the whole folder structure of the project so that every module has "
                               "its own tests and docs";
        session.sessionTitleSource = SessionTitleSource::claudeCustomTitle;
        session.lastUserPrompt = "please move every file under src/folder/structure/level/one into the new "
                                 "layout and keep the history of each of them intact while you do it";
    });
    present({bashTurnId});
    showCards();
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(host.pumpUntil([&] { return !namedUnder(card, "cardTitle").empty(); }));
    frames();
    const QQuickItem* title = inCard(card, "cardTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(title->property("truncated").toBool()) << title->property("text").toString().toStdString();
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    // The title gives way to the pieces beside it: the line clips, so one that reaches past it is cut.
    const QQuickItem* line = inCard(card, "identityLine");
    ASSERT_NE(line, nullptr);
    for (const QQuickItem* piece : line->childItems()) {
        if (!piece->isVisible())
            continue;
        EXPECT_LE(piece->x() + piece->width(), line->width() + 0.5)
            << piece->objectName().toStdString() << " " << piece->property("text").toString().toStdString();
    }
    const QRectF cardFrame = card->mapRectToScene(card->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    std::vector<std::string> outside;
    cardTreeWalk(card, [&](QQuickItem* each) {
        if (!each->isVisible() || !each->property("elide").isValid() ||
            each->property("text").toString().isEmpty())
            return;
        for (const QQuickItem* up = each; up != card; up = up->parentItem())
            if (!up->isVisible() || up->opacity() == 0)
                return;
        const QRectF drawn(0, 0, std::max(each->width(), each->property("contentWidth").toReal()),
                           std::max(each->height(), each->property("contentHeight").toReal()));
        if (!cardFrame.contains(each->mapRectToScene(drawn)))
            outside.push_back(each->objectName().toStdString() + ": " +
                              each->property("text").toString().toStdString());
    });
    EXPECT_EQ(outside, std::vector<std::string>{});
    keepCard(host.grab("SessionCard-long-title-window"), card, "SessionCard-long-title");
}

TEST_F(SessionCardView, TheCardsActionsReachAssistiveTechnologiesInOrderAndRun) {
    for (const char* name :
         {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
        send(name);
    const std::string askId = "ask-5e6e-4699-8379-1a415d402b69";
    HeldConnection held;
    holdAsk(askId, held);
    present({bashTurnId, askId});
    showCards();

    const auto actionsOf = [&](const std::string& id) {
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(cardItem(id));
        EXPECT_NE(card, nullptr);
        EXPECT_NE(card->actionInterface(), nullptr);
        std::vector<std::string> names;
        for (const QString& name : card->actionInterface()->actionNames())
            names.push_back(name.toStdString());
        return std::make_pair(card, names);
    };
    const auto [finished, finishedActions] = actionsOf(bashTurnId);
    EXPECT_EQ(finished->role(), QAccessible::Button);
    EXPECT_EQ(finished->text(QAccessible::Name).toStdString(), "project");
    EXPECT_EQ(finishedActions,
              (std::vector<std::string>{"Go to terminal", "Archive session", "Mark as priority", "Pin"}));
    // The card's own children stay reachable under it.
    EXPECT_GT(finished->childCount(), 0);
    EXPECT_EQ(finished->child(0)->parent(), finished);

    // Waiting: no archive; the priority and pin actions stay.
    EXPECT_EQ(actionsOf(askId).second,
              (std::vector<std::string>{"Go to terminal", "Mark as priority", "Pin"}));

    finished->actionInterface()->doAction("Mark as priority");
    EXPECT_TRUE(host.waitFor([&] { return host.app.state->sessions().at(bashTurnId).parked; }));
    finished->actionInterface()->doAction("Archive session");
    EXPECT_TRUE(host.waitFor([&] { return host.app.state->sessions().at(bashTurnId).archived; }));
    // An action the card does not offer does nothing.
    actionsOf(askId).first->actionInterface()->doAction("Archive session");
    host.app.queue.runPending();
    EXPECT_FALSE(host.app.state->sessions().at(askId).archived);
}

/// The left edge of the card's face on the row `y` of a look: the first column, from the card's left, whose
/// colour is the face's (as the rest look found it at `faceX`).
int faceLeftEdge(const QImage& look, int y, int fromX, QRgb face) {
    for (int x = std::max(0, fromX - 20); x < look.width(); ++x) {
        const QRgb pixel = look.pixel(x, y);
        if (std::abs(qRed(pixel) - qRed(face)) <= 3 && std::abs(qGreen(pixel) - qGreen(face)) <= 3 &&
            std::abs(qBlue(pixel) - qBlue(face)) <= 3)
            return x;
    }
    return -1;
}

TEST_F(SessionCardView, TheHoverFaceFadesInAndAFailedJumpShakesTheCardUnlessMotionIsReduced) {
    for (const char* name :
         {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
        send(name);
    host.app.settings.setValue(PlateJump::collapseSetting, true);
    host.app.state->setSurface(ZidizeSurface::sessionList());
    host.app.queue.runPending();
    bool reduceMotion = false;
    ScriptedJumpPresenter jumps;
    addJumpingCard(jumps, [&] { return reduceMotion; });
    represent();
    showCards();
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    QQuickItem* hoverFace = inCard(card, "hoverFace");
    ASSERT_NE(hoverFace, nullptr);
    // Sampled between frames: the values the hover face's opacity takes until it rests at `target`.
    const auto hoverOpacities = [&](double target) {
        std::vector<double> seen;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                seen.push_back(hoverFace->opacity());
                return seen.back() == target;
            },
            5000));
        return seen;
    };
    const auto between = [](const std::vector<double>& values, double low, double high) {
        return std::ranges::count_if(values, [&](double value) { return value > low && value < high; });
    };

    // Hover: the face brightens through in-between shades as a person sees it fade in.
    pointerTo(host.window()->contentItem(), {280, 880});
    hoverOpacities(0);
    const QRect area = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toRect();
    const int row = area.top() + area.height() / 2;
    const QImage rest = host.grab("session-card-shake-rest");
    const int faceX = area.left() + 6 + 3;
    const QRgb face = rest.pixel(faceX, row);
    const int restEdge = faceLeftEdge(rest, row, faceX, face);
    ASSERT_GT(restEdge, 0);
    pointerTo(card, {card->width() / 2, 20});
    const auto fadeIn = hoverOpacities(1);
    EXPECT_GT(between(fadeIn, 0, 1), 0) << "the hover face never showed half faded";
    EXPECT_NE(host.grab("session-card-shake-hovered").pixel(faceX, row), face)
        << "the hovered face looks as the resting one";
    pointerTo(host.window()->contentItem(), {280, 880});
    const auto fadeOut = hoverOpacities(0);
    EXPECT_GT(between(fadeOut, 0, 1), 0) << "the hover face never showed half faded on the way out";

    // Three misses after the jump, then the shake: looks in a row show the card at each offset in turn, and
    // in between its way there.
    QQmlListReference transforms(card, "transform");
    ASSERT_EQ(transforms.count(), 1);
    QObject* shake = transforms.at(0);
    ASSERT_NE(shake, nullptr);
    const auto shakeX = [shake] { return shake->property("x").toDouble(); };
    const auto faceEdgeAt = [&](int want) {
        int edge = -1;
        const bool reached = host.pumpUntil(
            [&] {
                edge = faceLeftEdge(host.grab("session-card-shake"), row, faceX, face);
                return edge == restEdge + want;
            },
            5s);
        EXPECT_TRUE(reached) << "the face stayed at " << edge - restEdge << ", not " << want;
        return edge - restEdge;
    };
    const auto shakeRun = [&] {
        jumps.queueOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")));
        cards.front()->click();
        host.app.queue.advance(120ms);
        host.app.queue.advance(320ms);
        host.app.queue.advance(640ms);
    };
    shakeRun();
    EXPECT_EQ(std::ranges::count(host.app.sounds->previewed, "8bit_error"), 1);
    std::vector<double> sampled;
    for (const double offset : {8.0, -8.0, 6.0, -6.0, 3.0, -3.0, 0.0}) {
        if (offset != 8.0)
            host.app.queue.advance(35ms);
        EXPECT_DOUBLE_EQ(cards.front()->shakeOffset(), offset);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sampled.push_back(shakeX());
                return shakeX() == offset;
            },
            2000));
        EXPECT_EQ(faceEdgeAt(static_cast<int>(offset)), static_cast<int>(offset));
        if (offset == 8.0)
            keepCard(host.grab("session-card-shaking"), card, "shake-right");
    }
    host.app.queue.advance(1s);
    EXPECT_GT(std::ranges::count_if(sampled,
                                    [](double x) {
                                        for (const double step : {8.0, -8.0, 6.0, -6.0, 3.0, -3.0, 0.0})
                                            if (x == step)
                                                return false;
                                        return true;
                                    }),
              0)
        << "every offset was jumped to, none eased into";

    // Reduced motion: the face fades at once, and the failed jump sounds without moving the card.
    reduceMotion = true;
    host.root()->setProperty("reduceMotion", true);
    pointerTo(card, {card->width() / 2, 20});
    const auto instantIn = hoverOpacities(1);
    EXPECT_EQ(between(instantIn, 0, 1), 0);
    pointerTo(host.window()->contentItem(), {280, 880});
    hoverOpacities(0);
    shakeRun();
    EXPECT_EQ(std::ranges::count(host.app.sounds->previewed, "8bit_error"), 2);
    for (int step = 0; step < 8; ++step) {
        host.app.queue.advance(35ms);
        EXPECT_EQ(cards.front()->shakeOffset(), 0);
        EXPECT_EQ(faceLeftEdge(host.grab("session-card-shake-reduced"), row, faceX, face), restEdge);
    }
}

TEST_F(SessionCardView, AFailedJumpsBannerWrapsBesideItsMarkIgnoresClicksAndItsCrossDismissesIt) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    ScriptedJumpPresenter jumps;
    addJumpingCard(jumps);
    // A tmux server that went away says so at length: the sentence takes several lines of the card.
    const std::string detail =
        "tmux: no server running on /tmp/tmux-1000/vidav-gone-server-of-a-long-gone-session";
    host.app.state->bookkeeping().recordJumpOutcome(
        JumpOutcome::failed(JumpFailure::multiplexerUnreachable(detail)), bashTurnId, false);
    host.app.queue.runPending();
    represent();
    showCards();
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(rowOrder(card), (std::vector<std::string>{"jumpFailureBanner", "conversationLines"}));
    QQuickItem* banner = inCard(card, "jumpFailureBanner");
    QQuickItem* mark = inCard(card, "bannerMark");
    QQuickItem* message = inCard(card, "bannerMessage");
    QQuickItem* cross = inCard(card, "bannerDismiss");
    ASSERT_TRUE(banner && mark && message && cross);
    ASSERT_TRUE(host.waitFor([&] { return banner->isVisible() && banner->opacity() == 1; }));
    EXPECT_NE(textOf(card, "bannerMessage").find(detail), std::string::npos) << textOf(card, "bannerMessage");
    EXPECT_GE(message->property("lineCount").toInt(), 2) << "the long sentence did not wrap";
    // One mark and one cross, both on the sentence's first line, the cross at the banner's trailing edge.
    EXPECT_EQ(namedUnder(card, "bannerMark").size(), 1U);
    EXPECT_EQ(namedUnder(card, "bannerDismiss").size(), 1U);
    EXPECT_EQ(mark->mapToScene({0, 0}).y(), message->mapToScene({0, 0}).y());
    EXPECT_LE(cross->mapToScene({0, 0}).y(), message->mapToScene({0, 0}).y());
    EXPECT_LT(message->mapToScene({message->width(), 0}).x(), cross->mapToScene({0, 0}).x());
    EXPECT_NEAR(cross->mapToScene({cross->width(), 0}).x(), banner->mapToScene({banner->width() - 8, 0}).x(),
                1);
    EXPECT_EQ(mark->property("font").value<QFont>().pixelSize(), 11);
    EXPECT_EQ(message->property("font").value<QFont>().pixelSize(), 10);
    // Nothing on this desktop can open the settings pages: no settings button.
    EXPECT_FALSE(inCard(card, "bannerSettings")->isVisible());
    QAccessibleInterface* crossNode = QAccessible::queryAccessibleInterface(cross);
    ASSERT_NE(crossNode, nullptr);
    EXPECT_EQ(crossNode->role(), QAccessible::Button);
    EXPECT_EQ(crossNode->text(QAccessible::Name).toStdString(), "Dismiss");
    keepCard(host.grab("session-card-jump-failure"), card, "jump-failure-en");

    // A click on the sentence stops on the banner; one on the title jumps, so the card does take clicks.
    host.click(message);
    host.pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty()) << "a click on the banner's sentence jumped";
    EXPECT_TRUE(host.app.state->jumpFailures().contains(bashTurnId));
    host.click(inCard(card, "cardTitle"));
    EXPECT_TRUE(host.waitFor([&] { return jumps.jumpedSessionIds().size() == 1; }));

    // In German the sentence and the cross's label come from that language's table.
    const std::string english = textOf(card, "bannerMessage");
    L10n::shared().setLanguage("de");
    EXPECT_TRUE(
        host.waitFor([&] { return crossNode->text(QAccessible::Name).toStdString() == "Schließen"; }));
    EXPECT_NE(textOf(card, "bannerMessage"), english);
    EXPECT_NE(textOf(card, "bannerMessage").find(detail), std::string::npos);
    host.pumpUntil([] { return false; }, 100ms);
    keepCard(host.grab("session-card-jump-failure-de"), card, "jump-failure-de");
    L10n::shared().setLanguage("en");

    // The cross removes the failure, and the card's next presentation drops the banner.
    host.click(cross);
    ASSERT_TRUE(host.waitFor([&] { return !host.app.state->jumpFailures().contains(bashTurnId); }));
    EXPECT_EQ(jumps.jumpedSessionIds().size(), 1U) << "the cross also jumped";
    represent();
    EXPECT_TRUE(host.waitFor([&] { return namedUnder(card, "jumpFailureBanner").empty(); }));
    EXPECT_EQ(rowOrder(card), (std::vector<std::string>{"conversationLines"}));
}

/// The panel's list over the real view model, the window as tall as a small screen's panel.
class SessionCardInList : public SessionCardView {
protected:
    void SetUp() override {
        SessionCardView::SetUp();
        server.start();
    }
    void TearDown() override {
        host.close();
        view.reset();
        server.stop();
        SessionCardView::TearDown();
    }
    void showList(int height = 520) {
        view = showPanelList(host, *center, height);
        ASSERT_NE(view, nullptr);
    }
    bool settle(const std::function<bool()>& done) { return settleState(host, done); }
    /// `workingAndDone` in the list opened at a height of 420: the two cards' items once the list is in.
    std::pair<QPointer<QQuickItem>, QPointer<QQuickItem>> workingAndDoneInTheList(const std::string& doneId) {
        workingAndDone(doneId);
        showList(420);
        QQuickItem* content = host.window()->contentItem();
        EXPECT_TRUE(host.waitFor([&] { return namedUnder(content, "sessionCard").size() == 2; }));
        EXPECT_TRUE(listOpened());
        return {cardItem(bashTurnId), cardItem(doneId)};
    }
    /// The column has grown to the whole list (its height is animated) and holds still over a few frames, and
    /// the list has come down into place (its blur-fade is over).
    bool listOpened() {
        QQuickItem* content = host.window()->contentItem();
        double last = -1;
        return settle([&] {
            const auto columns = namedUnder(content, "panelColumn");
            const auto lists = namedUnder(content, "sessionList");
            const auto fades = namedUnder(content, "surfaceFade");
            if (columns.empty() || lists.empty() || fades.empty())
                return false;
            frames();
            const double height = columns.front()->height();
            const bool still = height == last && height >= lists.front()->height() &&
                               fades.front()->property("progress").toDouble() == 1;
            last = height;
            return still;
        });
    }
    QmlSessionCard* cardModel(const std::string& id) const {
        QQuickItem* card = cardItem(id);
        return card ? qobject_cast<QmlSessionCard*>(card->property("model").value<QObject*>()) : nullptr;
    }

    AppStateHookServer hooks{*host.app.state, host.app.queue, host.app.clock.clock(), host.app.settings};
    HookServer& server = hooks.server;
    std::unique_ptr<QmlPanelView> view;
};

TEST_F(SessionCardInList, ThePanelsListDrawsOneCardPerSessionOverTheRealViewModel) {
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    workingAndDone(doneId);
    // As tall as the panel's backend makes it on a small screen.
    showList(420);
    ASSERT_TRUE(
        host.waitFor([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2; }));
    // The pointer goes to the card once it has come down into its place.
    ASSERT_TRUE(listOpened());

    QQuickItem* working = cardItem(bashTurnId);
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(textOf(working, "cardTitle"), "project");
    EXPECT_EQ(textOf(working, "stateWord"), "WORKING");
    EXPECT_EQ(chipTexts(working).front(), "OPUS");
    EXPECT_NE(cardItem(doneId), nullptr);

    auto* archive = inCard(working, "archiveButton");
    ASSERT_NE(archive, nullptr);
    pointerTo(working, {working->width() / 2, 20});
    EXPECT_TRUE(host.waitFor([&] { return archive->property("form").toString() == "shown"; }));
    frames();
    const QImage image = host.grab("session-cards-panel");
    keepCard(image, working, "panel-working-hover");
}

// A pointer resting where a card comes to rest: the list comes in under it, and once in place the card shows
// itself hovered (its archive button out) with no motion of the pointer, as Qt sends hover only on motion.
TEST_F(SessionCardInList, APointerRestingWhereACardComesToRestHoversItOnceTheListIsIn) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    showList(420);
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(host.waitUntilStill(card));
    const QPointF inCardAt{card->width() / 2, 20};
    const QPointF restingAt = card->mapToScene(inCardAt);

    // Closed, with the pointer parked away from the panel, then brought to rest where the card was: the
    // panel shows only its bar, so nothing is under the pointer there.
    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "plate").front()->isVisible(); }));
    pointerTo(content, {restingAt.x(), host.window()->height() - 2.0});
    pointerTo(content, restingAt);
    ASSERT_TRUE(host.waitUntilStill(content));

    host.app.state->setSurface(ZidizeSurface::sessionList());
    ASSERT_TRUE(listOpened());
    card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(host.waitUntilStill(card));
    ASSERT_EQ(card->mapToScene(inCardAt), restingAt) << "the card came to rest somewhere else";
    QQuickItem* archive = inCard(card, "archiveButton");
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(host.waitFor([&] { return archive->property("form").toString() == "shown"; }))
        << "the card under the resting pointer does not show itself hovered";
    frames();
    keepCard(host.grab("session-cards-panel-resting-pointer"), card, "panel-resting-pointer-hover");
}

// A "claude -p" run through its whole turn, then hidden as a headless run: hovered, the panel says what it
// said before any session came, and the collapsed bar keeps neither the run's folder nor a count.
TEST_F(SessionCardInList, AnEndedHeadlessRunLeavesThePanelIdleAsBeforeAnySession) {
    const std::string run = "run-5e6e-4699-8379-1a415d402b69";
    for (const char* name :
         {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
        sendAs(run, name);
    change(run, [](SessionSnapshot& card) { card.entrypoint = std::string("sdk-cli"); });
    ASSERT_EQ(host.app.state->cards().size(), 1u);
    host.app.visibility->hidden = {run}; // as the list's rule hides a headless run that is not shown
    showList(120);
    QQuickItem* content = host.window()->contentItem();
    ASSERT_TRUE(settle([&] {
        const auto mascots = namedUnder(content, "idleMascot");
        return !mascots.empty() && mascots.front()->isVisible();
    }));
    for (QQuickItem* count : namedUnder(content, "sessionCount"))
        EXPECT_FALSE(count->isVisible()) << "no bare count";
    EXPECT_TRUE(namedUnder(content, "sessionCard").empty());

    QQuickItem* mascot = namedUnder(content, "idleMascot").front();
    pointerTo(mascot, {mascot->width() / 2, mascot->height() / 2});
    ASSERT_TRUE(settle([&] {
        const auto reasons = namedUnder(content, "idleReason");
        return !reasons.empty() && reasons.front()->isVisible() &&
               reasons.front()->property("text").toString() == "Nothing running";
    }));
    frames();
    const QImage image = host.grab("panel-idle-after-headless-run");
    EXPECT_FALSE(image.isNull());
}

TEST_F(SessionCardInList, ARemovedCardLeavesTheListWithoutAWarning) {
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    workingAndDone(doneId);
    // The card goes with its failed jump's banner showing.
    host.app.state->bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")),
                                                    doneId, false);
    showList(420);
    ASSERT_TRUE(
        host.waitFor([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2; }));
    ASSERT_TRUE(settle([&] { return !namedUnder(cardItem(doneId), "bannerMessage").empty(); }));
    frames();
    std::vector<std::string> warnings;
    QObject::connect(&host.engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            warnings.push_back(error.toString().toStdString());
    });
    host.app.state->updateSessions([&](SessionMap& sessions) { sessions.erase(doneId); });
    host.app.state->driverSessionRemoved(doneId);
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 1; }));
    frames();
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    EXPECT_NE(cardItem(bashTurnId), nullptr);
}

// The card's banner goes as the plate's does: its cross fades it out with its sentence still on it, its row
// keeping its place meanwhile, and only then does the card give the row back.
TEST_F(SessionCardInList, ADismissedJumpFailureFadesOutOnItsCardBeforeItsRowGoes) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    host.app.state->bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")),
                                                    bashTurnId, false);
    showList(420);
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 1; }));
    // The list's own opening fades the whole card in: the banner's fade is told from it only once it is open.
    ASSERT_TRUE(listOpened());
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(settle([&] {
        const auto banners = namedUnder(card, "jumpFailureBanner");
        return !banners.empty() && banners.front()->opacity() == 1;
    }));
    frames();
    const auto rows = [&] {
        return inCard(card, "contentColumn") ? rowOrder(card) : std::vector<std::string>{};
    };
    ASSERT_EQ(rows().front(), "jumpFailureBanner");
    keepCard(host.grab("session-card-jump-failure-in-list"), card, "jump-failure-in-list");

    host.click(inCard(card, "bannerDismiss"));
    ASSERT_TRUE(settle([&] { return !host.app.state->jumpFailures().contains(bashTurnId); }));
    bool fadedWithItsSentence = false;
    bool keptItsRow = true;
    bool restStayed = true;
    bool grabbed = false;
    ASSERT_TRUE(settle([&] {
        const auto banners = namedUnder(card, "jumpFailureBanner");
        if (banners.empty())
            return true;
        QQuickItem* fading = banners.front();
        if (fading->isVisible() && fading->opacity() > 0 && fading->opacity() < 1) {
            fadedWithItsSentence =
                fadedWithItsSentence || textOf(card, "bannerMessage").find("%3") != std::string::npos;
            keptItsRow = keptItsRow && rows().front() == "jumpFailureBanner";
            // Only the banner fades: the card and the list around it stay as they are.
            for (QQuickItem* around = fading->parentItem(); around != nullptr; around = around->parentItem())
                restStayed = restStayed && around->opacity() == 1;
            if (!grabbed && fading->opacity() < 0.7) {
                keepCard(host.grab("session-card-jump-failure-fading"), card, "jump-failure-fading");
                grabbed = true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(fadedWithItsSentence) << "the card's banner went without fading out";
    EXPECT_TRUE(keptItsRow) << "the banner's row went while it faded";
    EXPECT_TRUE(restStayed) << "the card faded with its banner";
    EXPECT_TRUE(settle([&] { return rows() == std::vector<std::string>{"conversationLines"}; }))
        << ::testing::PrintToString(rows());
    frames();
    keepCard(host.grab("session-card-jump-failure-gone"), card, "jump-failure-gone");
}

// The list's surface fades in each time the plate opens, and only then: a change inside the list (a banner
// going, a card's status) leaves it as it is.
TEST_F(SessionCardInList, TheListFadesInAtEachOpeningAndNotAtAChangeInsideIt) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    // The least opacity the surface showed since `least` was last reset, from every change of it, watched
    // from before the view is built: sampled at frames instead, a machine slow enough to draw the first frame
    // after the fade's end would see none.
    double least = 1;
    struct Connections {
        std::vector<QMetaObject::Connection> all;
        // Gone before the items, which the fixture tears down after the test's own values.
        ~Connections() {
            for (const auto& each : all)
                QObject::disconnect(each);
        }
    } connections;
    const std::function<void(QQuickItem*)> watch = [&](QQuickItem* item) {
        if (item->property("vidavWatched").toBool())
            return;
        item->setProperty("vidavWatched", true);
        // The surface fades as its picture while that stands for it, and as itself once sharp; the live
        // content held out of sight meanwhile shows nothing.
        connections.all.push_back(QObject::connect(item, &QQuickItem::opacityChanged, item, [&least, item] {
            if (item->objectName() == "blurFadePicture" ||
                (item->objectName() == "blurFadeLive" && item->opacity() > 0))
                least = std::min(least, item->opacity());
        }));
        connections.all.push_back(QObject::connect(item, &QQuickItem::childrenChanged, item, [&watch, item] {
            for (QQuickItem* child : item->childItems())
                watch(child);
        }));
        for (QQuickItem* child : item->childItems())
            watch(child);
    };
    showList(420);
    watch(host.window()->contentItem());
    const auto plate = [&] { return namedUnder(host.window()->contentItem(), "surfaceFade").front(); };
    const auto fadesIn = [&] {
        const bool settled = settle([&] {
            frames();
            return plate()->isVisible() && namedUnder(plate(), "blurFadeLive").front()->opacity() == 1;
        });
        return settled && least < 1;
    };
    ASSERT_TRUE(listOpened());
    EXPECT_TRUE(fadesIn()) << "the first opening did not fade the list in";

    // Caught halfway in, the list is a blurred picture of itself, not only fainter.
    {
        QQuickItem* fade = plate();
        QQuickItem* picture = namedUnder(fade, "blurFadePicture").front();
        frames();
        const QImage rest = host.grab("list-blur-fade-at-rest");
        fade->setProperty("progress", 0.5);
        ASSERT_TRUE(settle([&] { return picture->property("shown").toBool(); }));
        frames();
        const QImage mid = host.grab("list-blur-fade-halfway");
        // Under the divider, where the plate shows the surface (the band above it stays sharp).
        QQuickItem* plateArea = namedUnder(host.window()->contentItem(), "plate").front();
        const QRectF area = plateArea->mapRectToScene(QRectF(0, 0, plateArea->width(), plateArea->height()));
        const QRect pixels =
            QRectF(area.topLeft() * mid.devicePixelRatio(), area.size() * mid.devicePixelRatio())
                .toAlignedRect()
                .intersected(mid.rect());
        // Where the sharp list has a light letter on the dark plate, the blur leaves no pixel as light.
        int brightestRest = 0, brightestMid = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                brightestRest = std::max(brightestRest, qGray(rest.pixel(x, y)));
                brightestMid = std::max(brightestMid, qGray(mid.pixel(x, y)));
            }
        EXPECT_LT(brightestMid, brightestRest * 0.75) << "halfway in, the list is blurred and faded";
        fade->setProperty("progress", 1);
        ASSERT_TRUE(settle([&] { return !picture->property("shown").toBool(); }));
    }

    least = 1;
    send("04-PostToolUse");
    frames();
    EXPECT_EQ(plate()->opacity(), 1) << "a change inside the list faded it";
    EXPECT_EQ(least, 1) << "a change inside the list faded it";

    for (int opening = 0; opening < 2; ++opening) {
        host.app.state->setSurface(ZidizeSurface::collapsed());
        ASSERT_TRUE(
            settle([&] { return !namedUnder(host.window()->contentItem(), "plate").front()->isVisible(); }));
        least = 1;
        host.app.state->setSurface(ZidizeSurface::sessionList());
        EXPECT_TRUE(fadesIn()) << "opening " << opening + 2 << " did not fade the list in";
    }
}

/// The part of `shot` under `area` (scene coordinates), inside the shot.
QRect pixelsOf(const QImage& shot, const QRectF& area) {
    const qreal scale = shot.devicePixelRatio();
    return QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect().intersected(shot.rect());
}

int brightestIn(const QImage& shot, const QRectF& area) {
    const QRect pixels = pixelsOf(shot, area);
    int most = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            most = std::max(most, qGray(shot.pixel(x, y)));
    return most;
}

/// How many pixels under `area` two shots of one window show apart by more than a rounding step.
int differingIn(const QImage& a, const QImage& b, const QRectF& area) {
    const QRect pixels = pixelsOf(a, area);
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24 ? 1 : 0;
    return count;
}

QRectF inScene(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The list goes as it came: on its way up it is a blurred, fading picture of itself as it last was, drawn
// below the header and never over it, and once out nothing of it is left.
TEST_F(SessionCardInList, TheListLeavesBlurredAndFadingBelowTheHeaderAndIsGoneAtTheEnd) {
    workingAndDone("done-5e6e-4699-8379-1a415d402b69");
    showList(420);
    ASSERT_TRUE(
        host.waitFor([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2; }));
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    QQuickItem* leaving = namedUnder(content, "leavingSurface").front();
    QQuickItem* picture = namedUnder(leaving, "leavingPicture").front();
    auto* motion = leaving->findChild<QObject*>("leavingMotion");
    ASSERT_NE(motion, nullptr);
    const QRectF band = inScene(namedUnder(content, "topBand").front());
    const QRectF list = inScene(namedUnder(content, "surfaceArea").front());
    frames();
    const QImage rest = host.grab("list-leave-0-open");

    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settle([&] { return leaving->property("running").toBool(); }));
    QMetaObject::invokeMethod(motion, "pause");
    leaving->setProperty("progress", 0.5);
    ASSERT_TRUE(settle([&] { return picture->property("shown").toBool(); }));
    EXPECT_DOUBLE_EQ(picture->property("radius").toDouble(), 2.5);
    EXPECT_FALSE(namedUnder(content, "plate").front()->isVisible()) << "what shows is the list's picture";
    const QImage mid = host.grab("list-leave-1-halfway");
    leaving->setOpacity(0);
    const QImage without = host.grab("list-leave-2-halfway-unpictured");
    leaving->setOpacity(0.5);

    const QRectF upper = list.adjusted(0, 0, 0, -list.height() / 2);
    EXPECT_GT(differingIn(mid, without, upper), 200) << "the leaving list is not drawn";
    EXPECT_LE(differingIn(mid, without, band), 2) << "the leaving list is drawn over the header";
    EXPECT_LT(brightestIn(mid, upper), brightestIn(rest, list) * 0.75) << "halfway out, blurred and faded";

    QMetaObject::invokeMethod(motion, "resume");
    ASSERT_TRUE(settle(
        [&] { return !leaving->property("running").toBool() && !picture->property("shown").toBool(); }));
    frames();
    const QImage gone = host.grab("list-leave-3-gone");
    EXPECT_LT(brightestIn(gone, list.adjusted(0, 8, 0, 0)), 16) << "something of the list is left";
}

/// The leftmost and rightmost columns under `area` where `shot` is lighter than the plate around it.
std::pair<int, int> inkColumns(const QImage& shot, const QRectF& area, int atLeast) {
    const QRect pixels = pixelsOf(shot, area);
    int left = -1, right = -1;
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) >= atLeast) {
                left = left < 0 ? x : left;
                right = x;
                break;
            }
    return {left, right};
}

// A prompt card caught on its way in is blurred over its own width and in its own place, and says what the
// card says in that frame: a name the session is given meanwhile shows in its picture too.
TEST_F(SessionCardInList, TheApprovalCardComingInIsBlurredAtItsOwnWidthAndPlaceWithItsCurrentTitle) {
    const std::string id = "s1-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
        sendAs(id, name);
    showList(520);
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 1; }));
    ASSERT_TRUE(listOpened());
    BridgeChild bridge({"--source", "claude"}, R"({"hook_event_name":"PermissionRequest","session_id":")" +
                                                   id +
                                                   R"(","cwd":"/home/dev/web-shop","tool_name":"Bash",)"
                                                   R"("tool_input":{"command":"make -j8 test"}})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 1; }));
    host.app.state->setSurface(ZidizeSurface::approvalCard(id));
    QQuickItem* content = host.window()->contentItem();
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "approvalPlate").empty(); }));
    QQuickItem* fade = namedUnder(content, "surfaceFade").front();
    QQuickItem* picture = namedUnder(fade, "blurFadePicture").front();
    auto* motion = fade->findChild<QObject*>("appearanceMotion");
    ASSERT_NE(motion, nullptr);
    QMetaObject::invokeMethod(motion, "pause");
    // The list that went plays its way out over the card coming in, rather than the card starting alone.
    QQuickItem* leaving = namedUnder(content, "leavingSurface").front();
    EXPECT_TRUE(leaving->property("running").toBool()) << "the list went at once";
    // Out of sight, the card is seen alone.
    leaving->setOpacity(0);
    fade->setProperty("progress", 0.7);
    ASSERT_TRUE(settle([&] { return picture->property("shown").toBool(); }));
    // Waits for the column to have opened to the card's size, the name the plate says to be set.
    double lastWidth = -1, lastHeight = -1;
    ASSERT_TRUE(settle([&] {
        QQuickItem* column = namedUnder(content, "panelColumn").front();
        frames();
        const bool still = column->width() == lastWidth && column->height() == lastHeight;
        lastWidth = column->width();
        lastHeight = column->height();
        return still;
    }));
    const QRectF area = inScene(namedUnder(content, "surfaceArea").front());
    const QImage coming = host.grab("approval-coming-in-1-blurred");

    host.app.state->setSessionPaneName(id, "web-shop-11");
    ASSERT_TRUE(settle([&] {
        return textOf(content, "approvalCaption").find("WEB-SHOP-11") != std::string::npos;
    })) << textOf(content, "approvalCaption");
    frames();
    const QImage renamed = host.grab("approval-coming-in-2-blurred-renamed");
    // Blurred, the longer name is a faint smudge more after the old one: it changes the picture only there.
    int changed = 0;
    const QRect pixels = pixelsOf(coming, area);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            changed += std::abs(qGray(coming.pixel(x, y)) - qGray(renamed.pixel(x, y))) > 6 ? 1 : 0;
    EXPECT_GT(changed, 30) << "the picture kept the card's old title";

    fade->setProperty("progress", 1);
    ASSERT_TRUE(settle([&] { return !picture->property("shown").toBool(); }));
    frames();
    const QImage sharp = host.grab("approval-coming-in-3-sharp");
    const auto [sharpLeft, sharpRight] = inkColumns(sharp, area, 40);
    const auto [blurredLeft, blurredRight] = inkColumns(renamed, area, 40);
    ASSERT_GE(sharpLeft, 0);
    // Scaled to 0.98 about its top centre and blurred by 1.5: within a few points of its own edges.
    EXPECT_NEAR(blurredLeft, sharpLeft, 14) << "the blurred card is not where the card is";
    EXPECT_NEAR(blurredRight, sharpRight, 14) << "the blurred card is not as wide as the card";
    QMetaObject::invokeMethod(motion, "resume");
}

// An approval card answered goes as it came: DENY leaves the card's picture on the plate, shrinking about its
// top centre, blurred and fading, and then nothing.
TEST_F(SessionCardInList, ADeniedApprovalCardLeavesShrinkingBlurredAndFading) {
    const std::string id = "s1-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
        sendAs(id, name);
    BridgeChild bridge({"--source", "claude"}, R"({"hook_event_name":"PermissionRequest","session_id":")" +
                                                   id +
                                                   R"(","cwd":"/home/dev/web-shop","tool_name":"Bash",)"
                                                   R"("tool_input":{"command":"make -j8 test"}})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 1; }));
    showList(520);
    host.app.state->setSurface(ZidizeSurface::approvalCard(id));
    QQuickItem* content = host.window()->contentItem();
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "approvalDeny").empty(); }));
    QQuickItem* fade = namedUnder(content, "surfaceFade").front();
    QQuickItem* leaving = namedUnder(content, "leavingSurface").front();
    QQuickItem* picture = namedUnder(leaving, "leavingPicture").front();
    auto* motion = leaving->findChild<QObject*>("leavingMotion");
    ASSERT_NE(motion, nullptr);
    double lastHeight = -1;
    ASSERT_TRUE(settle([&] {
        QQuickItem* column = namedUnder(content, "panelColumn").front();
        frames();
        const bool still = column->height() == lastHeight && fade->property("progress").toDouble() == 1;
        lastHeight = column->height();
        return still;
    }));
    const QRectF card = inScene(namedUnder(content, "approvalPlate").front());
    const QImage rest = host.grab("approval-deny-0-asked");
    host.click(namedUnder(content, "approvalDeny").front());
    ASSERT_TRUE(settle([&] { return leaving->property("running").toBool(); }));
    QMetaObject::invokeMethod(motion, "pause");
    // Looked at at once: the column closes meanwhile, and cuts the card's picture as it does.
    // The card's head right of its creature, which moves of its own.
    const QRectF head(card.left() + 120, card.top(), card.width() - 160, 60);
    const QImage first = host.grab("approval-deny-1-justAnswered");
    leaving->setProperty("progress", 0.5);
    EXPECT_DOUBLE_EQ(picture->property("radius").toDouble(), 2.5);
    const QImage mid = host.grab("approval-deny-2-halfwayOut");
    EXPECT_TRUE(namedUnder(content, "approvalPlate").empty()) << "the card itself is gone";
    EXPECT_LE(differingIn(first, rest, head), 20) << "the card's picture is not the card as it was";
    EXPECT_LT(brightestIn(mid, head), brightestIn(rest, head) * 0.75) << "halfway out, blurred and faded";
    EXPECT_GT(brightestIn(mid, head), 20) << "the card's picture is drawn";
    ASSERT_TRUE(settle([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << bridge.standardOutput();

    QMetaObject::invokeMethod(motion, "resume");
    ASSERT_TRUE(settle(
        [&] { return !leaving->property("running").toBool() && !picture->property("shown").toBool(); }));
    frames();
    const QImage gone = host.grab("approval-deny-3-gone");
    EXPECT_LT(brightestIn(gone, card.adjusted(0, 8, 0, 0)), 16) << "something of the card is left";
}

// As the list comes down from above the divider, it and its blurred picture are cut at the divider: the
// header is drawn as it is without them, with the blur and under reduce motion alike.
TEST_F(SessionCardInList, TheListComingInIsCutAtTheDividerAndNeverDrawnOverTheHeader) {
    workingAndDone("done-5e6e-4699-8379-1a415d402b69");
    showList(420);
    ASSERT_TRUE(
        host.waitFor([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2; }));
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    QQuickItem* fade = namedUnder(content, "surfaceFade").front();
    QQuickItem* picture = namedUnder(fade, "blurFadePicture").front();
    auto* motion = fade->findChild<QObject*>("appearanceMotion");
    ASSERT_NE(motion, nullptr);
    const QRectF band = inScene(namedUnder(content, "topBand").front());
    const QRectF list = inScene(namedUnder(content, "surfaceArea").front());

    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "under reduce motion" : "blurred");
        fade->setProperty("reduceMotion", reduced);
        QMetaObject::invokeMethod(fade, "appear");
        QMetaObject::invokeMethod(motion, "pause");
        // Most of the way up: the rows that will be the list's first are where the header is.
        fade->setProperty("progress", 0.3);
        ASSERT_TRUE(settle([&] { return picture->property("shown").toBool() != reduced; }));
        frames();
        const QImage coming = host.grab(reduced ? "list-coming-in-reduced" : "list-coming-in-blurred");
        fade->setVisible(false);
        frames();
        const QImage without = host.grab("list-coming-in-unshown");
        fade->setVisible(true);
        EXPECT_GT(differingIn(coming, without, list), 100) << "the list coming in is not drawn";
        EXPECT_LE(differingIn(coming, without, band), 2) << "the list coming in is drawn over the header";
        QMetaObject::invokeMethod(motion, "resume");
        ASSERT_TRUE(settle([&] {
            return fade->property("progress").toDouble() == 1 && !picture->property("shown").toBool();
        }));
    }
}

// An instance the hooks cannot reach but that holds cards (restored from the sessions file, say) draws no
// idle bar, which is where that is said without cards: the list's head says it instead, above the cards.
TEST_F(SessionCardInList, HooksThatCannotReachThisInstanceAreSaidAboveItsCards) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    host.app.state->setHooksUnreachable(true);
    showList(520);
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    const auto notice = [&] { return namedUnder(content, "hooksNotice").front(); };
    ASSERT_TRUE(settle([&] { return notice()->isVisible() && notice()->height() > 0; }));
    EXPECT_EQ(textOf(notice(), "hooksNoticeTitle"), "! Not receiving hooks");
    EXPECT_NE(textOf(notice(), "hooksNoticeDetail").find("cannot reach this Quillmere"), std::string::npos);
    QQuickItem* card = cardItem(bashTurnId);
    ASSERT_NE(card, nullptr);
    EXPECT_GE(card->mapToScene({0, 0}).y(), notice()->mapToScene({0, notice()->height()}).y())
        << "the notice covers the card";
    frames();
    host.grab("session-list-hooks-unreachable");

    host.app.state->setHooksUnreachable(false);
    EXPECT_TRUE(settle([&] { return !notice()->isVisible() && notice()->height() == 0; }));
}

TEST_F(SessionCardInList, TwoBridgedAsksAreAnsweredFromTheirCardsAndTheSecondMovesUp) {
    const std::string first = "s1-5e6e-4699-8379-1a415d402b69";
    const std::string second = "s2-5e6e-4699-8379-1a415d402b69";
    for (const auto& id : {first, second})
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
            sendAs(id, name);
    BridgeChild bridge1(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":")" + first +
            R"(","cwd":"/home/dev/app","tool_name":"Bash",)"
            R"("tool_input":{"command":"  make -j8 test  "},)"
            R"("permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash"}]}]})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 1; }));
    BridgeChild bridge2(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":")" + second +
            R"(","cwd":"/home/dev/site","tool_name":"Edit","tool_input":{"file_path":)"
            R"("/home/dev/site/index.html","old_string":"<h1>Old</h1>","new_string":"<h1>New</h1>"}})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 2; }));
    showList();
    ASSERT_TRUE(settle([&] {
        return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2 &&
               !namedUnder(cardItem(second), "inlineKey_deny").empty();
    }));
    ASSERT_TRUE(listOpened());

    QQuickItem* card1 = cardItem(first);
    QQuickItem* card2 = cardItem(second);
    // The block sits in the card's own seat.
    EXPECT_FALSE(namedUnder(inCard(card1, "seat_permissionBlock"), "inlinePermission").empty());
    EXPECT_EQ(textOf(card1, "inlineQueueLabel"), "Approval 1/2: Bash");
    EXPECT_EQ(textOf(card2, "inlineQueueLabel"), "Approval 2/2: Edit");
    for (const char* key : {"inlineKey_allowOnce", "inlineKey_always", "inlineKey_deny"}) {
        EXPECT_TRUE(inCard(card1, key)->isEnabled()) << key;
        EXPECT_DOUBLE_EQ(inCard(card1, key)->opacity(), 1.0) << key;
        EXPECT_FALSE(inCard(card2, key)->isEnabled()) << key;
        EXPECT_DOUBLE_EQ(inCard(card2, key)->opacity(), 0.55) << key;
    }
    EXPECT_TRUE(inCard(card2, "inlineKey_details")->isEnabled());
    keepCard(host.grab("session-cards-two-asks"), card1, "inline-head");
    keepCard(host.grab("session-cards-two-asks"), card2, "inline-second");

    host.click(inCard(card2, "inlineKey_details"));
    ASSERT_TRUE(settle([&] { return inCard(card2, "inlineDetails")->isVisible(); }));
    ASSERT_TRUE(listOpened());
    keepCard(host.grab("session-cards-two-asks-details"), card2, "inline-details-open");

    host.click(inCard(card1, "inlineKey_allowOnce"));
    ASSERT_TRUE(settle([&] { return bridge1.exited(); }));
    EXPECT_NE(bridge1.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge1.standardOutput();
    ASSERT_TRUE(settle([&] {
        QQuickItem* card = cardItem(second);
        return card != nullptr && textOf(card, "inlineQueueLabel") == "Approval 1/1: Edit";
    }));
    card2 = cardItem(second);
    EXPECT_TRUE(inCard(card2, "inlineKey_deny")->isEnabled());
    // The answered card cools above it and settles to its answered height first: click once still.
    double lastY = -1;
    ASSERT_TRUE(settle([&] {
        frames();
        const double y = cardItem(second)->mapToScene(QPointF(0, 0)).y();
        const bool still = y == lastY;
        lastY = y;
        return still;
    }));
    host.click(inCard(card2, "inlineKey_deny"));
    ASSERT_TRUE(settle([&] { return bridge2.exited(); }));
    EXPECT_NE(bridge2.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << bridge2.standardOutput();
}

/// The resolution centre's timed steps, held until the test runs them, so each state of the plate stays on
/// screen for as long as the test looks at it.
struct HeldSchedule {
    struct Item {
        Duration delay;
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    std::vector<Item> items;

    ResolutionCenter::Schedule schedule() {
        return [this](Duration delay, std::function<void()> work) {
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            items.push_back({delay, std::move(work), cancelled});
            return CancelHandle(cancelled);
        };
    }
    /// Runs the first live step of `delay`; false when there is none.
    bool run(Duration delay) {
        for (auto item = items.begin(); item != items.end(); ++item) {
            if (item->delay != delay || *item->cancelled)
                continue;
            auto work = std::move(item->work);
            items.erase(item);
            work();
            return true;
        }
        return false;
    }
};

TEST_F(SessionCardInList, TheNeedsYouPlateHoldsAnAnsweredCardCoolingThenItsEmptyHeader) {
    const std::string id = "z1-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
        sendAs(id, name);
    BridgeChild bridge({"--source", "claude"}, R"({"hook_event_name":"PermissionRequest","session_id":")" +
                                                   id +
                                                   R"(","cwd":"/home/dev/app","tool_name":"Bash",)"
                                                   R"("tool_input":{"command":"make -j8 test"}})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 1; }));
    HeldSchedule held;
    host.app.state->resolution().setSchedule(held.schedule());
    showList();
    ASSERT_TRUE(settle([&] { return !namedUnder(host.window()->contentItem(), "needsYouZone").empty(); }));
    ASSERT_TRUE(listOpened());
    const auto heading = [&] {
        const auto titles = namedUnder(host.window()->contentItem(), "groupHeader");
        return titles.empty() ? std::string()
                              : titles.front()->property("spokenName").toString().toStdString();
    };
    EXPECT_EQ(heading(), "NEEDS YOU \u00b7 1");
    QQuickItem* card = cardItem(id);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isEnabled());
    host.grab("needs-you-zone");

    host.click(inCard(card, "inlineKey_allowOnce"));
    ASSERT_TRUE(settle([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos);
    ResolutionCenter& center = host.app.state->resolution();
    ASSERT_TRUE(settle([&] { return center.isCooling(id); }));
    // Cooled: the card drains to 15 % saturation and half opacity and takes no clicks.
    ASSERT_TRUE(held.run(Duration::zero()));
    ASSERT_TRUE(settle([&] {
        QQuickItem* cooling = cardItem(id);
        return cooling && !cooling->isEnabled() && cooling->opacity() == 0.5 &&
               cooling->property("saturation").toDouble() == 0.15;
    }));
    frames();
    host.grab("needs-you-zone-cooling");

    // The row goes and the empty plate is held: the header without dot and count.
    ASSERT_TRUE(held.run(ResolutionCenter::coolingLife));
    ASSERT_TRUE(center.plateHeld());
    ASSERT_TRUE(settle([&] {
        return namedUnder(host.window()->contentItem(), "zoneCardRow").empty() && heading() == "NEEDS YOU";
    }));
    QQuickItem* zone = namedUnder(host.window()->contentItem(), "needsYouZone").front();
    const double heldHeight = zone->height();
    EXPECT_GT(heldHeight, 20);
    EXPECT_FALSE(zone->clip()) << "only a plate being released is cut to its frame";
    frames();
    host.grab("needs-you-zone-held-plate");

    // Released: the plate folds from its height to nothing, then the section goes.
    ASSERT_TRUE(held.run(ResolutionCenter::plateHold));
    ASSERT_TRUE(center.plateReleasing());
    ASSERT_TRUE(settle([&] {
        const auto zones = namedUnder(host.window()->contentItem(), "needsYouZone");
        return !zones.empty() && zones.front()->height() == 0 && zones.front()->clip();
    }));
    ASSERT_TRUE(held.run(ResolutionCenter::plateRelease));
    EXPECT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "needsYouZone").empty(); }));
}

// A session stopped at its usage limit by the real bridge's StopFailure: the notice over the list narrows the
// list when pressed and widens it again, and its cross hides it with the narrowing.
TEST_F(SessionCardInList, TheLimitNoticeNarrowsTheListWhenPressedAndItsCrossHidesIt) {
    const std::string stalled = "lim1-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
        sendAs(stalled, name);
    BridgeChild bridge({"--source", "claude"},
                       R"({"hook_event_name":"StopFailure","session_id":")" + stalled +
                           R"(","cwd":"/home/dev/app","error":"rate_limit",)"
                           R"("last_assistant_message":"You've hit your limit \u00b7 resets 3pm"})");
    ASSERT_TRUE(settle([&] {
        return bridge.exited() && LimitSpotlight::stalledIds(host.app.state->sessions()).contains(stalled);
    }));
    showList();
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    ASSERT_TRUE(settle([&] { return namedUnder(content, "limitNotice").size() == 1; }));
    QQuickItem* notice = namedUnder(content, "limitNotice").front();
    EXPECT_EQ(textOf(notice, "limitNoticeTitle"), "At its usage limit");
    EXPECT_EQ(textOf(notice, "limitNoticeSentence"), "You've hit your limit \u00b7 resets 3pm");
    QQuickItem* filter = inCard(notice, "limitNoticeFilter");
    QQuickItem* cross = inCard(notice, "limitNoticeDismiss");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(cross, nullptr);
    QAccessibleInterface* filterNode = QAccessible::queryAccessibleInterface(filter);
    ASSERT_NE(filterNode, nullptr);
    EXPECT_EQ(filterNode->text(QAccessible::Name).toStdString(), "Show only the sessions at the usage limit");
    EXPECT_EQ(filterNode->text(QAccessible::Description).toStdString(), "0");
    QAccessibleInterface* crossNode = QAccessible::queryAccessibleInterface(cross);
    ASSERT_NE(crossNode, nullptr);
    EXPECT_EQ(crossNode->text(QAccessible::Name).toStdString(), "Hide this notice");
    const auto keepNotice = [&](const std::string& name) {
        frames();
        const QImage image = host.grab("limit-notice-window-" + name);
        const qreal scale = image.devicePixelRatio();
        const QRectF area =
            notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height())).adjusted(-6, -6, 6, 8);
        ASSERT_TRUE(
            image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect())
                .save(QString::fromStdString(
                    (ViewTestHost::screenshotsFolder() / ("limit-notice-" + name + ".png")).string())));
    };
    const auto cardCount = [&] { return namedUnder(content, "sessionCard").size(); };
    EXPECT_EQ(cardCount(), 2U);
    keepNotice("plain");

    QQuickItem* hoverLayer = inCard(notice, "limitNoticeHover");
    ASSERT_NE(hoverLayer, nullptr);
    EXPECT_FALSE(hoverLayer->isVisible());
    pointerTo(filter, {filter->width() / 2, filter->height() / 2});
    ASSERT_TRUE(settle([&] { return hoverLayer->isVisible(); }));
    keepNotice("hovered");

    host.click(filter);
    ASSERT_TRUE(settle([&] { return host.app.state->limitFilterActive() && cardCount() == 1; }));
    EXPECT_NE(cardItem(stalled), nullptr) << "only the stalled session stays";
    EXPECT_EQ(filterNode->text(QAccessible::Description).toStdString(), "1");
    pointerTo(cardItem(stalled), {10, 10});
    ASSERT_TRUE(settle([&] { return !hoverLayer->isVisible(); }));
    keepNotice("pressed");

    // Pressed again it widens the list; pressed once more and then closed, the cross widens it too.
    host.click(filter);
    ASSERT_TRUE(settle([&] { return !host.app.state->limitFilterActive() && cardCount() == 2; }));
    EXPECT_EQ(filterNode->text(QAccessible::Description).toStdString(), "0");
    host.click(filter);
    ASSERT_TRUE(settle([&] { return host.app.state->limitFilterActive() && cardCount() == 1; }));
    host.click(cross);
    EXPECT_TRUE(settle([&] {
        return !host.app.state->limitFilterActive() && cardCount() == 2 &&
               namedUnder(content, "limitNotice").empty();
    }));
}

TEST_F(SessionCardInList, FromFourAsksTheZonesCardsScrollInsideAPlateOfAtMost228Points) {
    std::vector<HeldConnection> held(4);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < held.size(); ++i) {
        ids.push_back("box" + std::to_string(i) + "-5e6e-4699-8379-1a415d402b69");
        host.app.clock.advance(std::chrono::seconds(1));
        holdAsk(ids.back(), held[i]);
        if (i == 2) {
            // Three asks are laid out on the plate directly.
            showList(900);
            ASSERT_TRUE(
                settle([&] { return namedUnder(host.window()->contentItem(), "zoneCardRow").size() == 3; }));
            ASSERT_TRUE(listOpened());
            EXPECT_FALSE(namedUnder(host.window()->contentItem(), "zoneScrollBox").front()->isVisible());
        }
    }
    const auto box = [&]() -> QQuickItem* {
        const auto found = namedUnder(host.window()->contentItem(), "zoneScrollBox");
        return found.empty() ? nullptr : found.front();
    };
    ASSERT_TRUE(settle([&] { return box() && box()->isVisible() && box()->height() > 0; }));
    ASSERT_TRUE(listOpened());
    QQuickItem* scroll = box();
    EXPECT_DOUBLE_EQ(scroll->height(), 228);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 228) << "the fourth card is scrolled to";
    // The plate grows to hold the header, the box and its padding.
    QQuickItem* zone = namedUnder(host.window()->contentItem(), "needsYouZone").front();
    EXPECT_TRUE(settle([&] { return zone->height() > 228 + 20; })) << zone->height();
    EXPECT_LT(zone->height(), 228 + 60);
    QQuickItem* first = cardItem(ids.front());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(first));
    frames();
    host.grab("needs-you-zone-scroll-box");

    // Scrolled to its end, the box shows the last ask, which answers from there.
    QMetaObject::invokeMethod(scroll, "positionViewAtEnd");
    ASSERT_TRUE(settle([&] {
        const auto cards = namedUnder(scroll, "sessionCard");
        return std::ranges::any_of(cards, [&](QQuickItem* card) {
            return card->property("sessionId").toString().toStdString() == ids.back();
        });
    }));
    frames();
    host.grab("needs-you-zone-scroll-box-end");
}

TEST_F(SessionCardInList, TheNoticeSitsAboveTheGroupsAndTheFootShowsTheUndoStripTheOfferAndFourMeterRows) {
    const std::string stalled = "st-5e6e-4699-8379-1a415d402b69";
    const std::string archived = "ar-5e6e-4699-8379-1a415d402b69";
    for (const auto& id : {stalled, archived})
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            sendAs(id, name);
    change(stalled, [&](SessionSnapshot& session) {
        session.limitStall =
            LimitStall{.sentence = "You've hit your limit · resets 3pm", .occurredAt = host.app.clock.now()};
    });
    const TimePoint now = host.app.clock.now();
    const auto window = [&](std::int64_t used, Duration left) { return RateWindow{used, now + left, 300}; };
    AccountMeter busy{.accountKey = "/home/dev/.claude",
                      .email = "dana@example.com",
                      .windows = RateWindows{window(50, 2h), window(80, 60h)},
                      .fetchedAt = now - 30s};
    busy.tierLabel = "Max 5x";
    busy.hourlySparkline = {0, 2, 5, 9, 14, 3, 0, 1};
    AccountMeter hot{.accountKey = "/home/dev/.claude-work",
                     .windows = RateWindows{window(81, 3h), window(0, 30min)},
                     .fetchedAt = now - 700s};
    AccountMeter silent{.accountKey = "/home/dev/.claude-new", .fetchedAt = now - 60s};
    silent.tierLabel = "Pro";
    silent.fiveHourTokens.messageCount = 1; // used in the last five hours
    AccountMeter fresh{.accountKey = "/home/dev/.claude-side",
                       .windows = RateWindows{window(0, 4h), std::nullopt},
                       .fetchedAt = now - 5s};
    host.app.state->setAccountMeters({busy, hot, silent, fresh});
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession(archived));
    host.app.queue.runPending();
    showList(900);
    ASSERT_TRUE(
        settle([&] { return namedUnder(host.window()->contentItem(), "accountMeterRow").size() == 4; }));
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();

    // The notice heads the list, above the first group.
    QQuickItem* notice = namedUnder(content, "limitNotice").front();
    EXPECT_EQ(namedUnder(notice, "limitNoticeTitle").front()->property("text").toString(),
              "At its usage limit");
    EXPECT_LT(notice->mapToScene({0, 0}).y(),
              namedUnder(content, "groupHeaderRow").front()->mapToScene({0, 0}).y());
    EXPECT_TRUE(namedUnder(content, "archiveUndoStrip").front()->isVisible());
    EXPECT_TRUE(namedUnder(content, "usageBridgeOffer").front()->isVisible())
        << "a Pro account without limits, used in the last five hours";

    const auto rows = namedUnder(content, "accountMeterRow");
    const auto in = [&](std::size_t row, const char* name) { return namedUnder(rows[row], name); };
    const auto figure = [&](std::size_t row, const char* group) {
        return namedUnder(namedUnder(rows[row], group).front(), "windowFigure").front();
    };
    const auto fillOf = [&](std::size_t row, const char* group) {
        return namedUnder(namedUnder(rows[row], group).front(), "windowFill").front();
    };
    const auto trailing = [&](std::size_t row) {
        QQuickItem* phrase = in(row, "meterTrailing").front();
        return phrase->isVisible() ? phrase->property("text").toString().toStdString() : std::string();
    };
    // 50 % and 80 % amber without glow, the week resetting in two and a half days, the sparkline beside it.
    EXPECT_EQ(figure(0, "meterFiveHour")->property("text").toString(), "50%");
    EXPECT_EQ(figure(0, "meterFiveHour")->property("color").value<QColor>().rgb(),
              QmlVidavTheme::color(VidavTheme::needsYou).rgb());
    EXPECT_EQ(figure(0, "meterWeek")->property("color").value<QColor>().rgb(),
              QmlVidavTheme::color(VidavTheme::needsYou).rgb());
    EXPECT_EQ(trailing(0), "RESETS 2D");
    EXPECT_TRUE(in(0, "meterSparkline").front()->isVisible());
    EXPECT_EQ(in(0, "meterLabel").front()->property("text").toString(), "dana");
    // 81 % red at 0.9 although the reading is stale, the rest dimmed to 0.8; the week resets within the hour.
    EXPECT_EQ(figure(1, "meterFiveHour")->property("color").value<QColor>().rgb(),
              QmlVidavTheme::color(VidavTheme::alert).rgb());
    EXPECT_NEAR(figure(1, "meterFiveHour")->property("color").value<QColor>().alphaF(), 0.9, 0.01);
    EXPECT_NEAR(figure(1, "meterWeek")->property("color").value<QColor>().alphaF(), 0.8, 0.01);
    EXPECT_DOUBLE_EQ(in(1, "meterLabel").front()->opacity(), 0.8);
    EXPECT_EQ(trailing(1), "RESETS <1H");
    // No windows: dashes over bare tracks and no signal.
    EXPECT_EQ(figure(2, "meterFiveHour")->property("text").toString(), "\u2014");
    EXPECT_FALSE(fillOf(2, "meterWeek")->isVisible());
    EXPECT_EQ(trailing(2), "NO SIGNAL");
    // 0 % is a 2 pt sliver of green; without a week window there is no phrase at all.
    EXPECT_TRUE(fillOf(3, "meterFiveHour")->isVisible());
    EXPECT_DOUBLE_EQ(fillOf(3, "meterFiveHour")->width(), 2);
    EXPECT_EQ(fillOf(3, "meterFiveHour")->property("color").value<QColor>().rgb(),
              QmlVidavTheme::color(VidavTheme::working).rgb());
    EXPECT_EQ(trailing(3), "");
    frames();
    const QImage image = host.grab("list-notice-and-foot");
    keepCard(image, namedUnder(content, "accountMeterRows").front(), "meter-rows");
    keepCard(image, notice, "limit-notice");

    // The notice's cross hides it; the offer's cross answers it; Undo brings the archived card back.
    host.click(namedUnder(notice, "limitNoticeDismiss").front());
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "limitNotice").empty(); }));
    host.click(namedUnder(content, "usageBridgeOfferDismiss").front());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "usageBridgeOffer").front()->isVisible(); }));
    EXPECT_EQ(host.app.settings.boolean("usageBridgeOfferDone"), true);
    host.click(namedUnder(content, "undoLink").front());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "archiveUndoStrip").front()->isVisible(); }));
    EXPECT_FALSE(host.app.state->sessions().at(archived).archivedAt);
}

TEST_F(SessionCardInList, TheLoneCompletionCardKeepsOnlyTheUndoStripAndTheExpandLinkUnderIt) {
    const std::string done = "cd-5e6e-4699-8379-1a415d402b69";
    const std::string stalled = "cs-5e6e-4699-8379-1a415d402b69";
    const std::string archived = "ca-5e6e-4699-8379-1a415d402b69";
    for (const auto& id : {done, stalled, archived})
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            sendAs(id, name);
    change(stalled, [&](SessionSnapshot& session) {
        session.limitStall =
            LimitStall{.sentence = "You've hit your limit", .occurredAt = host.app.clock.now()};
    });
    const TimePoint now = host.app.clock.now();
    host.app.state->setAccountMeters(
        {AccountMeter{.accountKey = "/home/dev/.claude",
                      .windows = RateWindows{RateWindow{20, now + 2h, 300}, RateWindow{40, now + 50h, 10080}},
                      .fetchedAt = now}});
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession(archived));
    showList(700);
    ASSERT_TRUE(settle([&] { return !namedUnder(host.window()->contentItem(), "limitNotice").empty(); }));
    host.app.state->setSurface(ZidizeSurface::completionCard(done));
    QQuickItem* content = host.window()->contentItem();
    // The one card left is the finished one's: while the list gives way, the other card can be the last to
    // go.
    ASSERT_TRUE(settle([&] {
        const auto cards = namedUnder(content, "sessionCard");
        return cards.size() == 1 && cards.front()->property("sessionId").toString().toStdString() == done &&
               namedUnder(content, "limitNotice").empty() && !namedUnder(content, "expandLink").empty();
    }));
    ASSERT_TRUE(listOpened());
    EXPECT_NE(cardItem(done), nullptr);
    EXPECT_TRUE(namedUnder(content, "archiveUndoStrip").front()->isVisible());
    EXPECT_FALSE(namedUnder(content, "accountMeterRows").front()->isVisible());
    EXPECT_FALSE(namedUnder(content, "usageBridgeOffer").front()->isVisible());
    frames();
    host.grab("completion-card-with-undo-strip");
}

// The list as tall as its rows up to its room, through changes that come while it is scrolled to its end: its
// content height is the view's estimate from the rows it has made, and the new height puts the scrolled list
// back at once, so the rows it makes then change the estimate within the height's own change. Twelve sessions
// in three folders, working and finished cards of different heights under their heads, one archived (its undo
// strip in the foot), in a window that gives the list less room than its rows.
class SessionListHeight;
struct ListHeightChange {
    const char* name;
    std::function<void(SessionListHeight&, const std::vector<std::string>&)> change;
};
void PrintTo(const ListHeightChange& change, std::ostream* out) {
    *out << change.name;
}

class SessionListHeight : public SessionCardInList, public ::testing::WithParamInterface<ListHeightChange> {
public:
    void setSurface(ZidizeSurface surface) {
        host.app.state->setSurface(std::move(surface));
        host.app.queue.runPending();
    }
    void resizeWindow(int height) { host.window()->resize(host.window()->width(), height); }
    void foldLastGroup() {
        const auto heads = namedUnder(host.window()->contentItem(), "headRow");
        ASSERT_FALSE(heads.empty());
        const auto last = std::ranges::max_element(heads, {}, [](QQuickItem* head) { return head->y(); });
        QMetaObject::invokeMethod(view->listActions(), "toggleCollapsed",
                                  Q_ARG(QString, (*last)->property("label").toString()));
        host.app.queue.runPending();
    }
    bool closed() {
        return settle(
            [&] { return !namedUnder(host.window()->contentItem(), "plate").front()->isVisible(); });
    }
};

TEST_P(SessionListHeight, AChangeWhileScrolledToTheEndFitsTheListToItsRowsInTheSameFrameWithoutALoop) {
    std::vector<std::string> ids;
    const char* folders[] = {"/home/dev/api", "/home/dev/web", "/home/dev/docs"};
    for (int i = 0; i < 12; ++i) {
        ids.push_back("lh" + std::to_string(i) + "-5e6e-4699-8379-1a415d402b69");
        // Every third one still mid-tool.
        const int payloads = i % 3 == 0 ? 3 : 5;
        const char* names[] = {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse",
                               "05-Stop"};
        for (int step = 0; step < payloads; ++step)
            sendBashTurnPayload(host, names[step], [&](JSONValue& payload) {
                payload["session_id"] = ids.back();
                payload["cwd"] = std::string(folders[i % 3]);
            });
    }
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession(ids[4]));
    host.app.queue.runPending();
    showList(420);
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    QQuickItem* list = namedUnder(content, "sessionList").front();
    QQuickItem* foot = namedUnder(content, "listFoot").front();
    ASSERT_TRUE(list->property("interactive").toBool()) << "the rows fit the list's room";
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    frames();

    // Every frame drawn from the change on shows the list as tall as its rows, or its room when they are
    // taller.
    const auto fitted = [list] {
        const double margins =
            list->property("topMargin").toDouble() + list->property("bottomMargin").toDouble();
        return std::min(margins + std::max(0.0, list->property("contentHeight").toDouble()),
                        list->property("room").toDouble());
    };
    std::atomic<int> drawn{0};
    std::atomic<int> unfitted{0};
    // Let go before the counts go, however the test ends.
    struct Watch {
        QMetaObject::Connection connection;
        ~Watch() { QObject::disconnect(connection); }
    };
    const Watch watching{QObject::connect(
        host.window(), &QQuickWindow::beforeSynchronizing, list,
        [&] {
            ++drawn;
            if (std::abs(list->height() - fitted()) > 0.5)
                ++unfitted;
        },
        Qt::DirectConnection)};
    const QtWarningLog warnings;
    GetParam().change(*this, ids);
    ASSERT_TRUE(listOpened());
    ASSERT_TRUE(host.waitUntilStill(list));
    frames();

    std::vector<std::string> loops;
    for (const auto& warning : warnings.said())
        if (warning.find("Binding loop") != std::string::npos)
            loops.push_back(warning);
    EXPECT_TRUE(loops.empty()) << ::testing::PrintToString(loops);
    EXPECT_GT(drawn.load(), 0);
    EXPECT_EQ(unfitted.load(), 0) << "of " << drawn.load() << " frames";
    EXPECT_NEAR(list->height(), fitted(), 0.5);
    // The foot sits right under the list; a list that fits shows its last row right above its own foot.
    EXPECT_EQ(foot->mapToScene({0, 0}).y(), list->mapToScene({0, list->height()}).y());
    if (!list->property("interactive").toBool()) {
        double lastBottom = 0;
        for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (row->property("key").isValid() && row->isVisible())
                lastBottom = std::max(lastBottom, row->mapToScene({0, row->height()}).y());
        EXPECT_NEAR(lastBottom + list->property("bottomMargin").toDouble(),
                    list->mapToScene({0, list->height()}).y(), 0.5);
    }
    host.grab(std::string("list-height-after-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SessionListHeight,
    ::testing::Values(
        // A card turned Done: the list gives way to its lone completion card and the expand link.
        ListHeightChange{"completionCard",
                         [](SessionListHeight& test, const std::vector<std::string>& ids) {
                             test.setSurface(ZidizeSurface::completionCard(ids[5]));
                         }},
        // The panel's window grows, as its backend makes room for the list opening or for the undo strip an
        // archive brings into the foot.
        ListHeightChange{"roomGrows", [](SessionListHeight& test,
                                         const std::vector<std::string>&) { test.resizeWindow(450); }},
        // The last group folds to its strip.
        ListHeightChange{"groupFolds", [](SessionListHeight& test,
                                          const std::vector<std::string>&) { test.foldLastGroup(); }},
        // The panel closes, then the list opens again.
        ListHeightChange{"closedAndOpened",
                         [](SessionListHeight& test, const std::vector<std::string>&) {
                             test.setSurface(ZidizeSurface::collapsed());
                             ASSERT_TRUE(test.closed());
                             test.setSurface(ZidizeSurface::sessionList());
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionCardInList, AClickOrTheJumpActionOnAnExitSealedCardWithdrawsIt) {
    const std::string clicked = "clicked-5e6e-4699-8379-1a415d402b69";
    const std::string spoken = "spoken-5e6e-4699-8379-1a415d402b69";
    for (const auto& id : {clicked, spoken})
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            sendAs(id, name);
    showList();
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 2; }));
    // The cards come down into place as the list opens: clicked where they rest.
    ASSERT_TRUE(listOpened());
    // A card not sealed by the agent's exit stays after a click: it is acknowledged.
    QQuickItem* card = cardItem(clicked);
    host.click(inCard(card, "cardTitle"));
    host.app.queue.runPending();
    EXPECT_TRUE(host.app.state->sessions().contains(clicked));

    for (const auto& id : {clicked, spoken})
        change(id, [](SessionSnapshot& session) { session.exitSealed = true; });
    host.click(inCard(cardItem(clicked), "cardTitle"));
    EXPECT_TRUE(settle([&] { return !host.app.state->sessions().contains(clicked); }));

    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 1; }));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(cardItem(spoken));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->actionInterface(), nullptr);
    reader->actionInterface()->doAction("Go to terminal");
    EXPECT_TRUE(settle([&] { return !host.app.state->sessions().contains(spoken); }));
}

TEST_F(SessionCardInList, TheMenusRenameOpensThePopoverUnderTheCardAndReturnStoresTheName) {
    const std::string id = "named-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        sendAs(id, name);
    showList();
    ASSERT_TRUE(settle([&] { return namedUnder(host.window()->contentItem(), "sessionCard").size() == 1; }));
    QmlSessionCard* model = cardModel(id);
    ASSERT_NE(model, nullptr);
    auto* menu = qobject_cast<QmlContextMenuSource*>(model->menu());
    ASSERT_NE(menu, nullptr);
    int renameAt = -1;
    for (const QVariant& entry : menu->build())
        if (entry.toMap().value("title").toString() == QString::fromUtf8("Rename Session\u2026"))
            renameAt = entry.toMap().value("index").toInt();
    ASSERT_GE(renameAt, 0) << "the menu offers no rename";
    menu->choose(renameAt);
    const QString title = textOf(cardItem(id), "cardTitle").c_str();
    ASSERT_TRUE(settle([&] {
        const auto fields = namedUnder(host.window()->contentItem(), "renameField");
        return !fields.empty() && fields.front()->hasActiveFocus();
    }));
    QQuickItem* field = namedUnder(host.window()->contentItem(), "renameField").front();
    EXPECT_EQ(field->property("text").toString(), title);
    EXPECT_TRUE(host.app.state->bookkeeping().panelPopoversOpen().contains(PanelPopover::rename(id)));
    frames();
    EXPECT_FALSE(host.grab("session-card-rename-popover").isNull());
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+a"}), 0);
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "20", "Checkout flow"}), 0);
    ASSERT_TRUE(settle([&] { return field->property("text").toString() == "Checkout flow"; }));
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
    ASSERT_TRUE(settle([&] { return host.app.state->bookkeeping().panelPopoversOpen().empty(); }));
    EXPECT_TRUE(settle([&] { return textOf(cardItem(id), "cardTitle") == "Checkout flow"; }))
        << textOf(cardItem(id), "cardTitle");

    // Asked again, the same card's popover opens again, holding the name it now has; Escape leaves it so.
    menu->choose(renameAt);
    ASSERT_TRUE(settle([&] {
        const auto fields = namedUnder(host.window()->contentItem(), "renameField");
        return fields.size() == 1 && fields.front()->hasActiveFocus() && fields.front()->isVisible();
    }));
    EXPECT_EQ(namedUnder(host.window()->contentItem(), "renameField").front()->property("text").toString(),
              "Checkout flow");
    frames();
    EXPECT_FALSE(host.grab("session-card-rename-popover-again").isNull());
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    ASSERT_TRUE(settle([&] { return host.app.state->bookkeeping().panelPopoversOpen().empty(); }));
    EXPECT_EQ(textOf(cardItem(id), "cardTitle"), "Checkout flow");
}

// Closed, the list keeps its cards out of sight: opened again, the same cards are there, brought up to what
// their sessions did meanwhile, a session that ended meanwhile is gone before the first frame, and a rename
// left open when the list closed ended as Escape ends it.
TEST_F(SessionCardInList, AReopenedListShowsTheSameCardsUpToDateAndNoneThatEndedWhileClosed) {
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    const auto [working, done] = workingAndDoneInTheList(doneId);
    QQuickItem* content = host.window()->contentItem();
    const QPointer<QmlSessionCard> workingModel = cardModel(bashTurnId);
    ASSERT_TRUE(working && done && workingModel);
    const std::string title = textOf(working, "cardTitle");
    auto* menu = qobject_cast<QmlContextMenuSource*>(workingModel->menu());
    ASSERT_NE(menu, nullptr);
    for (const QVariant& entry : menu->build())
        if (entry.toMap().value("title").toString() == QString::fromUtf8("Rename Session\u2026"))
            menu->choose(entry.toMap().value("index").toInt());
    ASSERT_TRUE(settle([&] { return workingModel->rename()->property("shown").toBool(); }));

    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "plate").front()->isVisible(); }));
    ASSERT_TRUE(working && workingModel) << "closing the list let its cards go";
    EXPECT_FALSE(workingModel->rename()->property("shown").toBool()) << "the rename outlived the list";
    EXPECT_TRUE(host.app.state->bookkeeping().panelPopoversOpen().empty());
    // Meanwhile the working session goes idle and the done one goes.
    const auto shownWord = [&] {
        return workingModel->card().value("identity").toMap().value("stateWordText").toString().toUpper();
    };
    const QString workingWord = shownWord();
    change(bashTurnId, [](SessionSnapshot& card) {
        card.status = AgentActivity::idle;
        card.currentTool.reset();
    });
    host.app.state->updateSessions([&](SessionMap& sessions) { sessions.erase(doneId); });
    host.app.queue.runPending();
    frames();
    EXPECT_EQ(shownWord(), workingWord) << "a card out of sight was presented anew";
    ASSERT_FALSE(namedUnder(content, "plate").front()->isVisible());

    host.app.state->setSurface(ZidizeSurface::sessionList());
    host.app.queue.runPending();
    // The open's own turn has taken the ended session's row out: no frame of the open draws its card.
    const QAbstractItemModel* rows = view->listRows();
    const int idRole = rows->roleNames().key("sessionId");
    for (int row = 0; row < rows->rowCount(); ++row)
        EXPECT_NE(rows->index(row, 0).data(idRole).toString().toStdString(), doneId) << "row " << row;
    ASSERT_TRUE(listOpened());
    EXPECT_EQ(namedUnder(content, "sessionCard").size(), 1u);
    EXPECT_TRUE(done.isNull()) << "the ended session's card stayed made";
    ASSERT_TRUE(working) << "the reopened list made its card again";
    EXPECT_EQ(cardItem(bashTurnId), working.data());
    EXPECT_EQ(cardModel(bashTurnId), workingModel);
    EXPECT_NE(textOf(working, "stateWord"), workingWord.toStdString()) << "the kept card shows what it was";
    EXPECT_EQ(textOf(working, "stateWord"), shownWord().toStdString());
    EXPECT_EQ(textOf(working, "cardTitle"), title);
    frames();
    keepCard(host.grab("session-cards-reopened"), working, "reopened");
}

// Sessions that start while the list is closed get their cards made out of sight, a few at a time at idle,
// so the list's opening frame only shows them; the chip row stays made out of sight as the rows do.
TEST_F(SessionCardInList, CardsThatCameWhileTheListWasClosedAreMadeBeforeItOpensAndTheChipsAreKept) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    showList(520);
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    const auto chipFaces = [&] {
        std::vector<QPointer<QQuickItem>> faces;
        for (QQuickItem* row : namedUnder(content, "chipRowCopy0"))
            for (QQuickItem* face : row->childItems())
                if (face->objectName().startsWith("chip:") || face->objectName().startsWith("measure:"))
                    faces.emplace_back(face);
        return faces;
    };
    const auto chipsBefore = chipFaces();
    ASSERT_FALSE(chipsBefore.empty());

    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "plate").front()->isVisible(); }));
    const std::vector<std::string> arrivals = {
        "came-1-4699-8379-1a415d402b69", "came-2-4699-8379-1a415d402b69", "came-3-4699-8379-1a415d402b69"};
    for (const std::string& id : arrivals)
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
            sendAs(id, name);
    host.app.queue.runPending();
    // The closed list waits outside the window, in the plate's keeping.
    QQuickItem* kept = namedUnder(content, "plateContent").front()->property("keptList").value<QQuickItem*>();
    ASSERT_TRUE(kept);
    const auto madeCards = [&] {
        std::map<std::string, QQuickItem*> made;
        for (QQuickItem* under : {content, kept})
            for (QQuickItem* item : namedUnder(under, "sessionCard"))
                made.emplace(item->property("sessionId").toString().toStdString(), item);
        return made;
    };
    // The idle steps come one after another, each with its frame, until every arrival has its card.
    ASSERT_TRUE(settle([&] {
        host.app.clock.advance(std::chrono::milliseconds(120));
        host.app.queue.advance(std::chrono::milliseconds(120));
        frames();
        const auto made = madeCards();
        return std::ranges::all_of(arrivals, [&](const std::string& id) { return made.contains(id); });
    }));
    EXPECT_FALSE(namedUnder(content, "plate").front()->isVisible()) << "building ahead showed the list";
    std::vector<QPointer<QQuickItem>> built;
    const auto made = madeCards();
    for (const std::string& id : arrivals)
        built.emplace_back(made.at(id));
    const auto chipsClosed = chipFaces();
    EXPECT_EQ(chipsClosed, chipsBefore) << "closing the list let its chips go";

    host.app.state->setSurface(ZidizeSurface::sessionList());
    host.app.queue.runPending();
    ASSERT_TRUE(listOpened());
    for (std::size_t at = 0; at < arrivals.size(); ++at) {
        ASSERT_TRUE(built[at]) << arrivals[at] << ": its card made ahead was let go at the open";
        EXPECT_EQ(cardItem(arrivals[at]), built[at].data()) << arrivals[at] << " was made again at the open";
        EXPECT_EQ(textOf(built[at], "stateWord"), "WORKING") << arrivals[at];
    }
    EXPECT_EQ(chipFaces(), chipsBefore) << "the open made the chips again";
    EXPECT_TRUE(namedUnder(content, "chipRow").front()->isVisible());
    frames();
    keepCard(host.grab("session-cards-built-ahead"), built.front(), "built-ahead");
}

// Only the first cards are made ahead: the list comes back at its top, so many arrivals while closed do not
// keep the closed panel making cards far out of view.
TEST_F(SessionCardInList, ManyArrivalsWhileClosedHaveOnlyTheListsFirstCardsMadeAhead) {
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        send(name);
    showList(520);
    ASSERT_TRUE(listOpened());
    QQuickItem* content = host.window()->contentItem();
    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settle([&] { return !namedUnder(content, "plate").front()->isVisible(); }));
    QQuickItem* kept = namedUnder(content, "plateContent").front()->property("keptList").value<QQuickItem*>();
    ASSERT_TRUE(kept);
    for (int at = 0; at < 20; ++at)
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
            sendAs("many-" + std::to_string(at) + "-4699-8379-1a415d402b69", name);
    host.app.queue.runPending();
    const auto made = [&] {
        return namedUnder(kept, "sessionCard").size() + namedUnder(content, "sessionCard").size();
    };
    // Far more steps than the first cards need.
    for (int step = 0; step < 40; ++step) {
        host.app.clock.advance(std::chrono::milliseconds(120));
        host.app.queue.advance(std::chrono::milliseconds(120));
        frames();
    }
    // The list makes delegates for the rows in its view; its rows hold the first twelve cards made ahead, and
    // the card it held before it closed, beside their group heads: not all twenty-one.
    EXPECT_GE(made(), 5u) << "the first cards were not made ahead";
    const auto lists = namedUnder(kept, "sessionList");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_LT(lists.front()->property("count").toInt(), 18)
        << "cards far down the closed list were made ahead";
}

TEST_F(SessionCardInList, AClosedListKeepsItsCardsOutOfTheWindowAndBringsTheSameOnesBack) {
    // Every item in a window has nodes that the software scene graph walks at each frame, hidden or not:
    // cards kept under the collapsed bar would make each of its frames cost them.
    const std::string doneId = "done-5e6e-4699-8379-1a415d402b69";
    const auto [working, done] = workingAndDoneInTheList(doneId);
    QQuickItem* content = host.window()->contentItem();
    ASSERT_TRUE(working && done);
    const auto itemsUnder = [](QQuickItem* top) {
        std::size_t count = 0;
        std::vector<QQuickItem*> next{top};
        while (!next.empty()) {
            QQuickItem* item = next.back();
            next.pop_back();
            ++count;
            for (QQuickItem* child : item->childItems())
                next.push_back(child);
        }
        return count;
    };
    const auto itemsInWindow = [&] { return itemsUnder(content); };
    const std::size_t open = itemsInWindow();
    const std::size_t cards = itemsUnder(working) + itemsUnder(done);

    // What the first reopening brings back, every later one brings back too: the same cards, nothing more.
    // (An effect a card loads once its band first shows may come in between the first open and it.)
    std::optional<std::size_t> reopened;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        host.app.state->setSurface(ZidizeSurface::collapsed());
        ASSERT_TRUE(settle([&] { return !namedUnder(content, "plate").front()->isVisible(); }));
        frames();
        ASSERT_TRUE(working) << "closing the list let its cards go";
        EXPECT_EQ(working->window(), nullptr);
        EXPECT_TRUE(namedUnder(content, "sessionCard").empty());
        EXPECT_TRUE(namedUnder(content, "sessionList").empty());
        EXPECT_LE(itemsInWindow() + cards, open) << "the cards' items stayed in the window";

        host.app.state->setSurface(ZidizeSurface::sessionList());
        ASSERT_TRUE(listOpened());
        EXPECT_EQ(cardItem(bashTurnId), working.data()) << "the reopened list made its card again";
        EXPECT_EQ(working->window(), host.window());
        EXPECT_EQ(namedUnder(content, "sessionCard").size(), 2u);
        EXPECT_GE(itemsInWindow(), open);
        if (reopened) {
            EXPECT_EQ(itemsInWindow(), *reopened);
        }
        reopened = itemsInWindow();
    }
    keepCard(host.grab("session-cards-reopened-twice"), working, "reopened-twice");
}

} // namespace
} // namespace vidav::testing
